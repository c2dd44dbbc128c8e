/*
** Shared by the automation tests: a bus daemon of the test's own, which
** the test joins as clients that stay connected between calls (unlike
** gdbus), and calls to the server on it.  Closing a client is what a
** client that ended or crashed looks like to the server.
*/
#ifndef SECTORPACK_APP_TESTS_BUSSUPPORT_H
#define SECTORPACK_APP_TESTS_BUSSUPPORT_H

#include <gio/gio.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/testsupport.h"

namespace sptest {

/* Both packages are in the package lists: a missing tool is a broken
** set-up, not a reason to skip. */
inline constexpr char kNoBusTools[] =
    "dbus-run-session, dbus-daemon or gdbus is missing: install the Debian packages dbus and libglib2.0-bin "
    "(./scripts/install)";

inline bool HaveSessionBusTools() {
  int status = 0;
  ts::RunCommand("command -v dbus-run-session dbus-daemon gdbus timeout >/dev/null 2>&1", &status);
  return status == 0;
}

class PrivateBus {
 public:
  /* A session bus as the system's; with match_rule_limit > 0, each
  ** connection may hold at most that many match rules (the configuration
  ** is written into folder). */
  explicit PrivateBus(const std::filesystem::path &folder = {}, int match_rule_limit = 0) {
    std::string config = "--session";
    if (match_rule_limit > 0) {
      std::filesystem::path file = folder / "bus.conf";
      ts::WriteFile(file, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          "<busconfig>\n"
                          "  <include>/usr/share/dbus-1/session.conf</include>\n"
                          "  <limit name=\"max_match_rules_per_connection\">" +
                              std::to_string(match_rule_limit) +
                              "</limit>\n"
                              "</busconfig>\n");
      config = "--config-file='" + file.string() + "'";
    }
    int status = 0;
    std::string out = ts::RunCommand("dbus-daemon " + config + " --fork --print-address=1 --print-pid=1 2>&1", &status);
    size_t nl = out.find('\n');
    if (status != 0 || nl == std::string::npos) return;
    address_ = out.substr(0, nl);
    pid_ = std::atoi(out.c_str() + nl + 1);
  }
  ~PrivateBus() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  PrivateBus(const PrivateBus &) = delete;
  PrivateBus &operator=(const PrivateBus &) = delete;
  const std::string &address() const { return address_; }
  GDBusConnection *Join() const {
    auto flags = (GDBusConnectionFlags)(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    return g_dbus_connection_new_for_address_sync(address_.c_str(), flags, nullptr, nullptr, nullptr);
  }

 private:
  std::string address_;
  pid_t pid_ = -1;
};

/* A client leaves the bus. */
inline void Leave(GDBusConnection *c) {
  g_dbus_connection_close_sync(c, nullptr, nullptr);
  g_object_unref(c);
}

inline constexpr char kBusName[] = "TAVO.Sectorpack.File.List";
inline constexpr char kFactory[] = "/TAVO/Sectorpack/File/List";
inline constexpr char kFactoryIface[] = "TAVO.Sectorpack.File.List.ClassFactory";

/* Calls method on the server; the reply, or nullptr after an error, whose
** D-Bus name goes to *error_name when asked for. */
inline GVariant *CallServer(GDBusConnection *c, const char *path, const char *iface, const char *method,
                            GVariant *args, std::string *error_name = nullptr) {
  GError *err = nullptr;
  GVariant *r = g_dbus_connection_call_sync(c, kBusName, path, iface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                            5000, nullptr, &err);
  if (err) {
    gchar *name = g_dbus_error_get_remote_error(err);
    if (error_name) *error_name = name ? name : err->message;
    g_free(name);
    g_error_free(err);
  }
  return r;
}

/* Calls method of the bus itself. */
inline GVariant *CallBus(GDBusConnection *c, const char *iface, const char *method, GVariant *args,
                         const char *reply) {
  return g_dbus_connection_call_sync(c, "org.freedesktop.DBus", "/org/freedesktop/DBus", iface, method, args,
                                     G_VARIANT_TYPE(reply), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

/* The one string of reply r (format "(&s)", or "(&o)" for a path), r
** released; "" when there is no reply. */
inline std::string ReplyString(GVariant *r, const char *format) {
  if (!r) return "";
  const gchar *text = nullptr;
  g_variant_get(r, format, &text);
  std::string out = text;
  g_variant_unref(r);
  return out;
}

inline bool NameOwned(GDBusConnection *c) {
  GVariant *r = CallBus(c, "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kBusName), "(b)");
  gboolean owned = FALSE;
  if (r) g_variant_get(r, "(b)", &owned), g_variant_unref(r);
  return owned;
}

/* The unique name of the server; "" when none owns its name. */
inline std::string ServerName(GDBusConnection *c) {
  return ReplyString(CallBus(c, "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", kBusName), "(s)"),
                     "(&s)");
}

/* The match rules the bus holds for connection `name`, through the bus's
** statistics interface. */
inline std::vector<std::string> MatchRulesOf(GDBusConnection *c, const std::string &name) {
  std::vector<std::string> out;
  GVariant *r = CallBus(c, "org.freedesktop.DBus.Debug.Stats", "GetAllMatchRules", nullptr, "(a{sas})");
  if (!r) return out;
  GVariant *all = g_variant_get_child_value(r, 0);
  GVariant *rules = g_variant_lookup_value(all, name.c_str(), G_VARIANT_TYPE("as"));
  if (rules) {
    gsize n = 0;
    const gchar **v = g_variant_get_strv(rules, &n);
    for (gsize i = 0; i < n; i++) out.push_back(v[i]);
    g_free(v);
    g_variant_unref(rules);
  }
  g_variant_unref(all);
  g_variant_unref(r);
  return out;
}

/* A new document's path; "" after an error, named in *error_name. */
inline std::string CreateDocument(GDBusConnection *c, std::string *error_name = nullptr) {
  return ReplyString(CallServer(c, kFactory, kFactoryIface, "CreateInstance", nullptr, error_name), "(&o)");
}

inline bool Release(GDBusConnection *c, const std::string &doc, std::string *error_name = nullptr) {
  GVariant *r =
      CallServer(c, kFactory, kFactoryIface, "Release", g_variant_new("(o)", doc.c_str()), error_name);
  if (r) g_variant_unref(r);
  return r != nullptr;
}

/* Whether the server exports a document at path. */
inline bool Exported(GDBusConnection *c, const std::string &path) {
  GVariant *r = CallServer(c, path.c_str(), "org.freedesktop.DBus.Introspectable", "Introspect", nullptr);
  return ReplyString(r, "(&s)").find("TAVO.Sectorpack.File.List.Document") != std::string::npos;
}

/* How many documents the server exports (the child nodes below the
** documents' folder). */
inline int DocumentsExported(GDBusConnection *c) {
  std::string folder = std::string(kFactory) + "/Document";
  GVariant *r = CallServer(c, folder.c_str(), "org.freedesktop.DBus.Introspectable", "Introspect", nullptr);
  if (!r) return -1;
  std::string text = ReplyString(r, "(&s)");
  int n = 0;
  for (size_t at = text.find("<node name="); at != std::string::npos; at = text.find("<node name=", at + 1)) n++;
  return n;
}

}  // namespace sptest

#endif
