/*
** Tests that name the system's own files (/dev/stdout, /dev/fd/N) run as
** root in CI.  Code under test that regressed there could rename a file
** over the machine's /dev/stdout and break it for every process.  Such a
** test runs its part in a child process with a mount namespace of its
** own: what it mounts is seen by none but its own processes, and its
** /dev is a tmpfs of its own holding the devices tests use (null, zero,
** full, random, urandom, tty, made anew with the machine's numbers), the
** links fd, stdin, stdout and stderr into /proc/self/fd, and an empty
** shm.  A rename over /dev/stdout there replaces the namespace's link
** and no other; the namespace ends with the child.
**
**   if (!ts::WithPrivateDev([&] { ... EXPECT_... })) GTEST_SKIP() << ts::kNoPrivateDev;
**
** The child's failures are printed as they happen and counted here as
** one failure of the test.
*/
#ifndef TESTSUPPORT_PRIVATEDEV_H
#define TESTSUPPORT_PRIVATEDEV_H

#include <functional>

namespace ts {

inline constexpr const char *kNoPrivateDev = "no private mount namespace can be had here";

/* Runs `body` in a child process in a mount namespace and /dev of its
** own, as above.  False, without running the body, when that cannot be
** had (a user other than root, a system that refuses namespaces). */
bool InPrivateMounts(const std::function<void()> &body);

/* Runs `body` where nothing it does to a name under /dev reaches the
** machine's own: as root through InPrivateMounts; as any other user in
** this process, since the machine's /dev is not his to change.  False
** (the body not run) only for root without a private namespace. */
bool WithPrivateDev(const std::function<void()> &body);

}  // namespace ts

#endif
