// Debug printer of an FTDC package body for the program that links the library; nothing
// inside the library calls it. Any thread. It prints every member, secrets included, so a
// program must not point it at a log that others read.
#ifndef ORVEX_FTDDATA_FTDCDEBUG_H
#define ORVEX_FTDDATA_FTDCDEBUG_H

class CFieldSet;
class CLogger;

// Prints the field records of body as the catalogue's definition of tid describes them,
// each through FIELD_DEBUG, between a start and an end line, at level 7.
void FTDC_DEBUG_BODY(unsigned int tid, CFieldSet *body, CLogger *logger);

#endif
