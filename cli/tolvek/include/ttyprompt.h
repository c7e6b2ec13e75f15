// The terminal password prompt: one line read from the person at the
// terminal with the echo off, the terminal and the signal actions restored
// also when a signal interrupts the prompt.
#ifndef CLI_TOLVEK_INCLUDE_TTYPROMPT_H_
#define CLI_TOLVEK_INCLUDE_TTYPROMPT_H_

// Writes prompt to the terminal and returns the line typed, without its
// newline, at most 255 characters, in a static buffer that the next call
// zeroes first; without a terminal the line is read from standard input with
// no prompt. Empty when the prompt was interrupted or could not be set up.
// Not reentrant. The caller copies the text and wipes its copy after use.
const char* get_tty_password(const char* prompt);

#endif  // CLI_TOLVEK_INCLUDE_TTYPROMPT_H_
