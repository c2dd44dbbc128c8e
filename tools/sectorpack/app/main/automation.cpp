/*
** The automation server over GDBus (see automation.h).
*/
#include "automation.h"

#include <gio/gio.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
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
  /* A watch on each creator's bus name, kept until the server ends: a
  ** unique name is never given out again, so a watch fires at most once. */
  std::map<std::string, guint> watches;
  uint64_t made = 0;
  int status = 0;

  void End(int s) {
    status = s;
    g_main_loop_quit(loop);
  }
};

const GDBusInterfaceVTable kDocumentVTable = {nullptr, nullptr, nullptr, {nullptr}};

void Drop(Server *s, std::map<std::string, Server::Doc>::iterator it) {
  g_dbus_connection_unregister_object(s->bus, it->second.reg);
  s->docs.erase(it);
}

/* A creator left the bus without releasing what it made: those documents
** have no user any more.  The last object gone ends the server, as a
** Release would. */
void OnCreatorVanished(GDBusConnection *, const gchar *name, gpointer data) {
  auto *s = static_cast<Server *>(data);
  bool had = false;
  for (auto it = s->docs.begin(); it != s->docs.end();) {
    auto next = std::next(it);
    if (it->second.owner == name) Drop(s, it), had = true;
    it = next;
  }
  if (had && s->docs.empty()) s->End(0);
}

void WatchCreator(Server *s, const std::string &sender) {
  if (sender.empty() || s->watches.count(sender)) return;
  s->watches[sender] = g_bus_watch_name_on_connection(s->bus, sender.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                      OnCreatorVanished, s, nullptr);
}

void OnFactoryCall(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *method,
                   GVariant *params, GDBusMethodInvocation *inv, gpointer data) {
  auto *s = static_cast<Server *>(data);
  if (g_strcmp0(method, "CreateInstance") == 0) {
    std::string path = std::string(kFactoryPath) + "/Document/" + std::to_string(++s->made);
    Server::Doc d;
    d.doc = std::make_unique<CSectorpackDoc>();
    d.doc->OnNewDocument();
    GError *err = nullptr;
    d.reg = g_dbus_connection_register_object(s->bus, path.c_str(), s->info->interfaces[1],
                                              &kDocumentVTable, nullptr, nullptr, &err);
    if (!d.reg) {
      g_dbus_method_invocation_return_gerror(inv, err);
      g_error_free(err);
      return;
    }
    const gchar *sender = g_dbus_method_invocation_get_sender(inv);
    d.owner = sender ? sender : "";
    std::string owner = d.owner;
    s->docs[path] = std::move(d);
    WatchCreator(s, owner);
    g_dbus_method_invocation_return_value(inv, g_variant_new("(o)", path.c_str()));
    return;
  }
  /* Release */
  const gchar *path = nullptr;
  g_variant_get(params, "(&o)", &path);
  auto it = s->docs.find(path ? path : "");
  if (it == s->docs.end()) {
    g_dbus_method_invocation_return_error(inv, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "No document %s was made here", path ? path : "");
    return;
  }
  Drop(s, it);
  g_dbus_method_invocation_return_value(inv, nullptr);
  /* The last object is gone: so is the server. */
  if (s->docs.empty()) s->End(0);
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
    guint owner = g_bus_own_name_on_connection(s.bus, s.id.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                               nullptr, automation::OnNameLost, &s, nullptr);
    g_main_loop_run(s.loop);
    g_bus_unown_name(owner);
    for (auto &[name, w] : s.watches) g_bus_unwatch_name(w);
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
