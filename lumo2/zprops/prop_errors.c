/* ZProps status texts and the character classes of the file format. */
#include <stddef.h>

#include "lumo2/include/zprops.h"

const char* ZPropsErr2Str(unsigned code) {
  switch (code) {
    case ZPROPS_OUT_OF_MEMORY: return "Out of memory";
    case ZPROPS_NOT_ABSOLUTE: return "pathname is not absolute";
    case ZPROPS_NO_PERMISSION: return "insufficient permissions";
    case ZPROPS_NO_FILE: return "file does not exist";
    case ZPROPS_SYSTEM_ERROR: return "system error";
    case ZPROPS_NOT_TRUSTED: return "file is world writable or not root owned";
    default: return NULL;
  }
}

int IsLineEnd(int c) { return c == '\n' || c == '\r' || c == '\f'; }

int IsWhitespace(int c) { return c == ' ' || c == '\t' || IsLineEnd(c); }

int ProcessEscape(int c) {
  switch (c) {
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    default: return c;
  }
}
