/*
** The automation server on a private bus, driven by clients of the
** test's own: a document is its creator's alone, the server keeps a watch
** only on the clients it serves now, and a client it cannot watch gets no
** document.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bussupport.h"
#include "testsupport/child.h"
#include "testsupport/testsupport.h"

namespace automation_test {
namespace {

using namespace sptest;

std::string Program() {
  return std::filesystem::absolute(ts::BuiltProgram("tools/sectorpack/app/sectorpack")).string();
}

/* The server started on bus, and a first client of the test once the
** server owns its name. */
class Served {
 public:
  Served(const PrivateBus &bus, const ts::TempDir &cfg)
      : app_({Program(), "/Automation"}, {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS=" + bus.address(),
                                          "XDG_CONFIG_HOME=" + cfg.path().string()}),
        first_(bus.Join()) {
    for (int i = 0; i < 100 && first_ && !NameOwned(first_); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ~Served() {
    if (first_) Leave(first_);
  }
  bool Up() { return app_.started() && first_ && NameOwned(first_); }
  GDBusConnection *first() const { return first_; }
  /* The first client leaves and the server should end: its status. */
  int EndsWith() {
    Leave(first_);
    first_ = nullptr;
    int status = -1;
    if (!app_.Wait(&status)) return -2;
    return status;
  }
  std::string Output() { return app_.Output(); }

 private:
  ts::Child app_;
  GDBusConnection *first_;
};

/* The watch rules (on one client's name each) the bus holds for the
** server. */
std::vector<std::string> WatchRules(GDBusConnection *c, const std::string &server) {
  std::vector<std::string> out;
  for (const std::string &rule : MatchRulesOf(c, server))
    if (rule.find("arg0=':") != std::string::npos) out.push_back(rule);
  return out;
}

/* A private bus (each connection holding at most rule_limit match rules;
** 0: the bus's own limits) with the server up on it, its configuration in
** a folder of the test's own; a fatal failure when either cannot start. */
class SectorpackAutomation : public ::testing::Test {
 protected:
  void Start(int rule_limit = 0) {
    ASSERT_TRUE(HaveSessionBusTools()) << kNoBusTools;
    bus.emplace(cfg.path(), rule_limit);
    ASSERT_FALSE(bus->address().empty()) << "dbus-daemon did not start";
    server.emplace(*bus, cfg);
    ASSERT_TRUE(server->Up()) << server->Output();
  }

  ts::TempDir cfg;
  std::optional<PrivateBus> bus;
  std::optional<Served> server;
};

TEST_F(SectorpackAutomation, OnlyTheCreatorMayReleaseADocument) {
  ASSERT_NO_FATAL_FAILURE(Start());
  GDBusConnection *a = server->first(), *b = bus->Join();
  ASSERT_NE(b, nullptr);
  std::string a1 = CreateDocument(a), a2 = CreateDocument(a), b1 = CreateDocument(b);
  ASSERT_FALSE(a1.empty());
  ASSERT_FALSE(a2.empty());
  ASSERT_FALSE(b1.empty());

  /* B's Release of A's documents is refused, and they stay. */
  for (const std::string &doc : {a1, a2}) {
    std::string error;
    EXPECT_FALSE(Release(b, doc, &error));
    EXPECT_EQ(error, "org.freedesktop.DBus.Error.AccessDenied");
  }
  EXPECT_TRUE(Exported(a, a1));
  EXPECT_TRUE(Exported(a, a2));
  EXPECT_EQ(DocumentsExported(a), 3);
  /* A's Release of B's document too. */
  EXPECT_FALSE(Release(a, b1));
  EXPECT_TRUE(Exported(b, b1));
  /* Each releases its own; the server stays while A still has one. */
  EXPECT_TRUE(Release(b, b1));
  EXPECT_TRUE(Release(a, a1));
  EXPECT_FALSE(Exported(a, b1));
  EXPECT_TRUE(Exported(a, a2));
  EXPECT_TRUE(NameOwned(b));
  Leave(b);
  /* A leaves with a2 unreleased: the server ends. */
  EXPECT_EQ(server->EndsWith(), 0) << server->Output();
}

/* Each client served is watched for its departure through a match rule on
** the bus; when the client goes, so does the rule, so thousands of
** short-lived clients leave nothing behind. */
TEST_F(SectorpackAutomation, ShortLivedClientsLeaveNoWatchesBehind) {
  ASSERT_NO_FATAL_FAILURE(Start());
  GDBusConnection *keeper = server->first();
  std::string name = ServerName(keeper);
  ASSERT_FALSE(name.empty());
  std::string kept = CreateDocument(keeper);
  ASSERT_FALSE(kept.empty());
  const char *keeper_name = g_dbus_connection_get_unique_name(keeper);
  std::vector<std::string> rules = WatchRules(keeper, name);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_NE(rules[0].find(std::string("arg0='") + keeper_name + "'"), std::string::npos) << rules[0];

  /* A client left unserved ends the loop: a server that stopped
  ** answering costs one call's time limit, not one per client. */
  constexpr int kClients = 5000;
  for (int i = 0; i < kClients; i++) {
    GDBusConnection *c = bus->Join();
    ASSERT_NE(c, nullptr) << i;
    std::string error;
    bool made = !CreateDocument(c, &error).empty();
    Leave(c);
    ASSERT_TRUE(made) << "client " << i << " got no document: " << error;
  }
  /* The server learns of the last departures a moment later. */
  for (int i = 0; i < 300 && (WatchRules(keeper, name).size() > 1 || DocumentsExported(keeper) > 1); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  rules = WatchRules(keeper, name);
  EXPECT_EQ(rules.size(), 1u) << "the server still watches " << rules.size() - 1 << " clients that left";
  EXPECT_EQ(DocumentsExported(keeper), 1);
  EXPECT_TRUE(Exported(keeper, kept));
  /* Its own watches made no other rules pile up either. */
  EXPECT_LT(MatchRulesOf(keeper, name).size(), 10u);
  /* The last client leaves: the server ends. */
  EXPECT_EQ(server->EndsWith(), 0) << server->Output();
}

/* At the bus's limit of match rules a client cannot be watched: its
** CreateInstance fails with the bus's error and makes nothing, and once a
** watched client left there is room again. */
TEST_F(SectorpackAutomation, AClientThatCannotBeWatchedGetsAnErrorAndNoDocument) {
  ASSERT_NO_FATAL_FAILURE(Start(6));
  ASSERT_FALSE(CreateDocument(server->first()).empty());
  std::vector<GDBusConnection *> clients;
  std::string error;
  int served = 1;
  GDBusConnection *refused = nullptr;
  while (!refused && served <= 6) {
    GDBusConnection *c = bus->Join();
    ASSERT_NE(c, nullptr);
    if (CreateDocument(c, &error).empty()) refused = c;
    else served++, clients.push_back(c);
  }
  ASSERT_NE(refused, nullptr) << served << " clients were served with room for at most 6 rules";
  EXPECT_EQ(error, "org.freedesktop.DBus.Error.LimitsExceeded");
  EXPECT_EQ(DocumentsExported(refused), served);
  /* A watched client leaves: its rule goes, and the refused one is served. */
  ASSERT_FALSE(clients.empty());
  Leave(clients.back());
  clients.pop_back();
  std::string doc;
  for (int i = 0; i < 100 && doc.empty(); i++) {
    doc = CreateDocument(refused);
    if (doc.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(doc.empty());
  EXPECT_EQ(DocumentsExported(refused), served);
  Leave(refused);
  for (GDBusConnection *c : clients) Leave(c);
  EXPECT_EQ(server->EndsWith(), 0) << server->Output();
}

}  // namespace
}  // namespace automation_test
