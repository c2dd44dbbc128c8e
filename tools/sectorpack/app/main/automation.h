/*
** The automation server: what /Automation and /Embedding start.  It runs
** without a window on the user's session bus (GDBus):
**
**   bus name     the document type id, "TAVO.Sectorpack.File.List"
**   /TAVO/Sectorpack/File/List
**                the class factory, interface <type id>.ClassFactory:
**                  CreateInstance() -> o   a new (empty) list document
**                  Release(o)              drops a document made here
**                and the read-only property ClassId, the class identifier
**   /TAVO/Sectorpack/File/List/Document/<n>
**                a document, interface <type id>.Document: the dispatch
**                interface, which has no methods or properties
**
** A document belongs to the client that created it: only that client may
** release it (another's Release is refused with AccessDenied and changes
** nothing), and when that client leaves the bus (it ended or crashed
** without Release), its documents are released as if it had released
** them.  The server watches a client for its departure while the client
** owns documents; CreateInstance fails with the bus's error when the
** watch cannot be made (the bus's limit of match rules, say).  The server ends (status 0) when
** its last document is released or the bus goes away; without a session
** bus, or when another process owns the name, it says so on the standard
** error, naming the switch it was started with, and ends with status 1.
*/
#ifndef SECTORPACK_MAIN_AUTOMATION_H
#define SECTORPACK_MAIN_AUTOMATION_H

namespace sp {

class CSectorpackApp;

/* flag: the switch that started the server, for its messages. */
int RunAutomationServer(CSectorpackApp &app, const char *flag);

}  // namespace sp

#endif
