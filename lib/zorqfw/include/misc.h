/* ZFW string helpers: character classes, escapes and quotes of property
 * files, list membership, in-place text edits, hexadecimal text, a safe time
 * text and a lock file. Texts are NUL-terminated and owned by the caller; only
 * ZFWEscapeValue allocates. */
#ifndef LIB_ZORQFW_INCLUDE_MISC_H_
#define LIB_ZORQFW_INCLUDE_MISC_H_

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* value in upper-case hexadecimal without leading zeros; nothing for a null
 * buffer, a size below 9 or a negative value. */
void ZFWHex2Str(int value, char* buffer, int size);
/* 1 for newline, carriage return and form feed. */
int ZFWIsLineEnd(int c);
/* 1 for blank, tab and the line ends (not vertical tab). */
int ZFWIsWhiteSpace(int c);
/* The control character of "f", "n", "r", "t", "v" after a backslash; any
 * other character unchanged. */
int ZFWProcessEscape(int c);
/* 1 for "," and ZFWIsWhiteSpace white space. */
int isTokenDelimiter(int c);
/* 1 when one token of list (delimited by commas and white space, a backslash
 * escaping the next character) equals wanted exactly; 0 otherwise or for
 * null arguments. */
int ZFWIsStringInList(const char* list, const char* wanted);
/* 1 when c occurs in set (NUL never does); 0 for a null set. */
int ZFWIsOneOf(int c, const char* set);
/* 1 when text begins with "file:", backslashes skipped in the comparison. */
int ZFWIsFileReference(const char* text);
/* Writes "\xHH" (upper-case digits) and a NUL into out (5 bytes). */
void ZFWEscapeToHex(int c, char* out);
/* ctime's text of t without its newline (a shared static buffer), or "". */
const char* ZFWGetSafeCharTime(time_t t);
/* 1 when the first n characters (n -1: all) end in an odd number of
 * backslashes; 0 for n 0, a null text or n below -1. */
int ZFWIsEscaped(const char* text, int n);
/* 1 when a double- or single-quoted part is open after scanning the
 * characters at positions 0 through n (n -1: the whole text); 0 for n 0,
 * a null or empty text or n below -1. */
int ZFWIsQuoted(const char* text, int n);
/* Removes the first count characters (all when count exceeds the length). */
void ZFWStringShift(char* text, int count);
/* Turns every escaped f, n, r, t, v into its control character. */
void ZFWReplaceSpecials(char* text);
/* Inserts insertion at position (0 to the length); text must have room. */
void ZFWStringInsert(char* text, const char* insertion, int position);
/* Index of the first character at or after start that is not in set (the
 * length when none); 0 for null arguments or a negative start. */
int ZFWFindFirstNotOf(const char* text, const char* set, int start);
/* Index of the first character at or after start that is in set (the length
 * when none); 0 for null arguments or a negative start. */
int ZFWFindFirstOf(const char* text, const char* set, int start);
/* Creates path exclusively (mode 0600) and answers its descriptor. An
 * existing lock last accessed more than 60 seconds ago is removed; a fresh
 * one is waited for in 10 ms steps, at most 100 times. -1 on failure. */
int ZFWCreateLockFile(const char* path);
/* Closes descriptor and removes path: 0, or -1 for a null path, a negative
 * descriptor or a failed close or removal. */
int ZFWReleaseLockFile(const char* path, int descriptor);
/* Removes leading and trailing white space; a text of white space alone
 * stays unchanged. */
void ZFWTrimWhiteSpace(char* text);
/* Normalises a property value: leading white space removed, each run of
 * white space outside quotes made one blank, a final unescaped blank
 * removed. */
void ZFWRemoveWhiteSpaces(char* text);
/* Escapes the heap text *text for a property file (quoting it when it holds
 * a blank), replacing the block as needed. escapeDollars escapes every "$";
 * otherwise the keeping-mode end marks of "$" references are removed unless
 * keepMarks is set. When memory runs out *text stays as it was. */
void ZFWEscapeValue(char** text, int escapeDollars, int keepMarks);
/* Removes the quotes that open or close quoted parts, decoding escapes
 * inside double quotes; single-quoted text is kept literally. */
void ZFWRemoveQuotes(char* text);
/* ZFWRemoveQuotes when the whole text is one quoted part; else nothing. */
void ZFWUnescapeValue(char* text);
/* Decodes every escape outside quotes; escapes inside quotes are kept. */
void ZFWRemoveEscapes(char* text);
/* Removes escapes; a file reference then loses its "file:" and surrounding
 * white space, leaving the path. */
void ZFWGetFileNameFromFileReference(char* text);

#ifdef __cplusplus
}
#endif

#endif /* LIB_ZORQFW_INCLUDE_MISC_H_ */
