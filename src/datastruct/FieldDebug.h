// Debug dump of an in-memory record, member by member, at level 7.
#ifndef ORVEX_DATASTRUCT_FIELDDEBUG_H
#define ORVEX_DATASTRUCT_FIELDDEBUG_H

class CFieldDescribe;
class CLogger;

// Text members are printed bounded by their width: a received member may lack a
// terminator. Callers must not dump records that hold secrets.
void FIELD_DEBUG(const char *record, const CFieldDescribe *describer, CLogger *logger);

#endif
