/*
** The automation server over GDBus (see automation.h).
*/
#include "automation.h"

#include <gio/gio.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "sectorpack/app.h"
#include "sectorpack/document.h"
#include "sectorpack/resources.h"

namespace sp {

namespace automation {
namespace {

const char kFactoryPath[] = "/TAVO/Sectorpack/File/List";

std::string Introspection(const std::string &id) {
  return "<node>"
         "  <interface name='" + id + ".ClassFactory'>"
         "    <method name='CreateInstance'><arg type='o' name='document' direction='out'/></method>"
         "    <method name='Release'><arg type='o' name='document' direction='in'/></method>"
         "    <property name='ClassId' type='s' access='read'/>"
         "  </interface>"
         "  <interface name='" + id + ".Document'>"
         "    <annotation name='TAVO.InterfaceId' value='" + std::string(kDispatchId) + "'/>"
         "  </interface>"
         "</node>";
}

struct Server {
  GDBusConnection *bus = nullptr;
  GMainLoop *loop = nullptr;
  GDBusNodeInfo *info = nullptr;
  std::string id;
  std::string flag; /* "/Automation" or "/Embedding" */
  /* The documents made here by object path, with their registration and
  ** the unique bus name of the client that created them. */
  struct Doc {
    std::unique_ptr<CSectorpackDoc> doc;
    guint reg = 0;
    std::string owner;
  };
  std::map<std::string, Doc> docs;
  /* The clients that own documents here, each watched through a match
  ** rule on the bus for the NameOwnerChanged signal of its unique name.
  ** A client is watched exactly while it owns a document: the rule goes
  ** when its last document is released or its name vanishes, so the
  ** rules follow the clients that are served now, not all ever served. */
  std::set<std::string> watched;
  guint owner_changed = 0;
  uint64_t made = 0;
  int status = 0;

  void End(int s) {
    status = s;
    g_main_loop_quit(loop);
  }
};

const GDBusInterfaceVTable kDocumentVTable = {nullptr, nullptr, nullptr, {nullptr}};

const char kBusName[] = "org.freedesktop.DBus";
const char kBusPath[] = "/org/freedesktop/DBus";

std::string WatchRule(const std::string &client) {
  return "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
         "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
         client + "'";
}

/* A call to the bus itself, waited for; the reply or null with *err. */
GVariant *CallBus(Server *s, const char *method, GVariant *args, const GVariantType *reply, GError **err) {
  return g_dbus_connection_call_sync(s->bus, kBusName, kBusPath, kBusName, method, args, reply,
                                     G_DBUS_CALL_FLAGS_NONE, -1, nullptr, err);
}

/* Drops the bus rule that watches client; nothing waits for the answer. */
void RemoveRule(Server *s, const std::string &client) {
  std::string rule = WatchRule(client);
  g_dbus_connection_call(s->bus, kBusName, kBusPath, kBusName, "RemoveMatch", g_variant_new("(s)", rule.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

/* Starts watching client; false with *err when the bus refused the rule
** (at its limit of match rules, say) or the client has already left.
** The rule is in place before the client's presence is asked, so a
** departure after the answer is always told. */
bool Watch(Server *s, const std::string &client, GError **err) {
  if (s->watched.count(client)) return true;
  std::string rule = WatchRule(client);
  GVariant *r = CallBus(s, "AddMatch", g_variant_new("(s)", rule.c_str()), nullptr, err);
  if (!r) return false;
  g_variant_unref(r);
  r = CallBus(s, "NameHasOwner", g_variant_new("(s)", client.c_str()), G_VARIANT_TYPE("(b)"), err);
  gboolean present = FALSE;
  if (r) g_variant_get(r, "(b)", &present), g_variant_unref(r);
  if (!present) {
    if (r) g_set_error(err, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER, "the client %s has left", client.c_str());
    RemoveRule(s, client);
    return false;
  }
  s->watched.insert(client);
  return true;
}

/* Stops watching client once it owns no document here. */
void Unwatch(Server *s, const std::string &client) {
  if (!s->watched.count(client)) return;
  for (const auto &[path, d] : s->docs)
    if (d.owner == client) return;
  s->watched.erase(client);
  RemoveRule(s, client);
}

void Drop(Server *s, std::map<std::string, Server::Doc>::iterator it) {
  g_dbus_connection_unregister_object(s->bus, it->second.reg);
  s->docs.erase(it);
}

/* A watched client left the bus without releasing what it made: those
** documents have no user any more.  The last object gone ends the
** server, as a Release would. */
void OnNameOwnerChanged(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                        GVariant *params, gpointer data) {
  auto *s = static_cast<Server *>(data);
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) return;
  const gchar *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
  g_variant_get(params, "(&s&s&s)", &name, &old_owner, &new_owner);
  if (*new_owner || !s->watched.count(name)) return;
  std::string client = name;
  bool had = false;
  for (auto it = s->docs.begin(); it != s->docs.end();) {
    auto next = std::next(it);
    if (it->second.owner == client) Drop(s, it), had = true;
    it = next;
  }
  Unwatch(s, client);
  if (had && s->docs.empty()) s->End(0);
}

/* An error of the bus passed on to a caller under its own name. */
void ReturnBusError(GDBusMethodInvocation *inv, GError *err, const char *what) {
  gchar *remote = g_dbus_error_is_remote_error(err) ? g_dbus_error_get_remote_error(err) : nullptr;
  g_dbus_error_strip_remote_error(err);
  g_dbus_method_invocation_return_dbus_error(inv, remote ? remote : "org.freedesktop.DBus.Error.Failed",
                                             (std::string(what) + ": " + err->message).c_str());
  g_free(remote);
  g_error_free(err);
}

void CreateInstance(Server *s, GDBusMethodInvocation *inv) {
  const gchar *sender = g_dbus_method_invocation_get_sender(inv);
  std::string owner = sender ? sender : "";
  GError *err = nullptr;
  /* A document whose creator could not be watched would outlive it and
  ** keep the server running for nobody: none is made. */
  if (!owner.empty() && !Watch(s, owner, &err)) {
    ReturnBusError(inv, err, ("cannot watch the client " + owner).c_str());
    return;
  }
  std::string path = std::string(kFactoryPath) + "/Document/" + std::to_string(++s->made);
  Server::Doc d;
  d.doc = std::make_unique<CSectorpackDoc>();
  d.doc->OnNewDocument();
  d.reg = g_dbus_connection_register_object(s->bus, path.c_str(), s->info->interfaces[1], &kDocumentVTable, nullptr,
                                            nullptr, &err);
  if (!d.reg) {
    g_dbus_method_invocation_return_gerror(inv, err);
    g_error_free(err);
    Unwatch(s, owner);
    return;
  }
  d.owner = owner;
  s->docs[path] = std::move(d);
  g_dbus_method_invocation_return_value(inv, g_variant_new("(o)", path.c_str()));
}

/* Only the client that created a document may release it: another's
** Release is refused and changes nothing. */
void Release(Server *s, GVariant *params, GDBusMethodInvocation *inv) {
  const gchar *path = nullptr;
  g_variant_get(params, "(&o)", &path);
  auto it = s->docs.find(path ? path : "");
  if (it == s->docs.end()) {
    g_dbus_method_invocation_return_error(inv, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "No document %s was made here", path ? path : "");
    return;
  }
  const gchar *sender = g_dbus_method_invocation_get_sender(inv);
  if (it->second.owner != (sender ? sender : "")) {
    g_dbus_method_invocation_return_error(inv, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED,
                                          "The document %s belongs to another client", path);
    return;
  }
  std::string owner = it->second.owner;
  Drop(s, it);
  Unwatch(s, owner);
  g_dbus_method_invocation_return_value(inv, nullptr);
  /* The last object is gone: so is the server. */
  if (s->docs.empty()) s->End(0);
}

void OnFactoryCall(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *method,
                   GVariant *params, GDBusMethodInvocation *inv, gpointer data) {
  auto *s = static_cast<Server *>(data);
  if (g_strcmp0(method, "CreateInstance") == 0) CreateInstance(s, inv);
  else Release(s, params, inv);
}

GVariant *OnFactoryGet(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                       GError **, gpointer) {
  return g_variant_new_string(kDocClassId);
}

const GDBusInterfaceVTable kFactoryVTable = {OnFactoryCall, OnFactoryGet, nullptr, {nullptr}};

void OnNameLost(GDBusConnection *, const gchar *name, gpointer data) {
  auto *s = static_cast<Server *>(data);
  std::fprintf(stderr, "sectorpack: %s: the bus name %s is owned by another process or was lost\n", s->flag.c_str(),
               name);
  s->End(1);
}

void OnClosed(GDBusConnection *, gboolean, GError *, gpointer data) {
  static_cast<Server *>(data)->End(0);
}

}  // namespace
}  // namespace automation

int RunAutomationServer(CSectorpackApp &app, const char *flag) {
  automation::Server s;
  s.flag = flag;
  s.id = app.GetDocTemplate() ? app.GetDocTemplate()->GetDocString(mfc::CDocTemplate::regFileTypeId)
                              : std::string("TAVO.Sectorpack.File.List");
  GError *err = nullptr;
  s.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!s.bus) {
    std::fprintf(stderr, "sectorpack: %s needs a session bus: %s\n", flag, err ? err->message : "none found");
    if (err) g_error_free(err);
    return 1;
  }
  g_dbus_connection_set_exit_on_close(s.bus, FALSE);
  s.loop = g_main_loop_new(nullptr, FALSE);
  s.info = g_dbus_node_info_new_for_xml(automation::Introspection(s.id).c_str(), &err);
  guint reg = s.info ? g_dbus_connection_register_object(s.bus, automation::kFactoryPath, s.info->interfaces[0],
                                                         &automation::kFactoryVTable, &s, nullptr, &err)
                     : 0;
  if (!reg) {
    std::fprintf(stderr, "sectorpack: %s: %s\n", flag, err ? err->message : "cannot export the class factory");
    if (err) g_error_free(err);
    s.status = 1;
  } else {
    g_signal_connect(s.bus, "closed", G_CALLBACK(automation::OnClosed), &s);
    /* Only the signals of watched clients reach the server: their match
    ** rules are added one by one as clients come (Watch). */
    s.owner_changed = g_dbus_connection_signal_subscribe(
        s.bus, automation::kBusName, automation::kBusName, "NameOwnerChanged", automation::kBusPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, automation::OnNameOwnerChanged, &s, nullptr);
    guint owner = g_bus_own_name_on_connection(s.bus, s.id.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                               nullptr, automation::OnNameLost, &s, nullptr);
    g_main_loop_run(s.loop);
    g_bus_unown_name(owner);
    g_dbus_connection_signal_unsubscribe(s.bus, s.owner_changed);
    for (auto &[path, d] : s.docs) g_dbus_connection_unregister_object(s.bus, d.reg);
    s.docs.clear();
    g_dbus_connection_unregister_object(s.bus, reg);
  }
  if (s.info) g_dbus_node_info_unref(s.info);
  g_main_loop_unref(s.loop);
  g_object_unref(s.bus);
  return s.status;
}

}  // namespace sp
