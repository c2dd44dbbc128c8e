/*
** The registry of scripting languages: a list of {operations, name} with
** the newest first; names are compared byte by byte (case-sensitive).
*/
#include <cstring>

#include "pageruntime/pekalloc.h"
#include "pageruntime/scripthost.h"

static ScriptHandler *scriptLanguages = nullptr;

bool ScriptLanguageRegister(const char *name, const ScriptLanguageOps *ops) {
  if (!name || !ops || ScriptLanguageFind(name)) return false;
  size_t n = std::strlen(name) + 1;
  ScriptHandler *h = (ScriptHandler *)PekAlloc(sizeof(ScriptHandler) + n);
  if (!h) return false;
  std::memcpy(h->name, name, n);
  h->ops = ops;
  h->next = scriptLanguages;
  scriptLanguages = h;
  return true;
}

const ScriptLanguageOps *ScriptLanguageFind(const char *name) {
  for (ScriptHandler *h = scriptLanguages; h; h = h->next)
    if (std::strcmp(h->name, name) == 0) return h->ops;
  return nullptr;
}

void ScriptLanguagesResetForTests() {
  for (ScriptHandler **link = &scriptLanguages; *link;) {
    ScriptHandler *h = *link;
    if (std::strcmp(h->name, "script") == 0) {
      link = &h->next;
      continue;
    }
    *link = h->next;
    PekFree(h);
  }
}
