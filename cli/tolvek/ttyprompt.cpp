// The terminal password prompt.
#include "cli/tolvek/include/ttyprompt.h"

#include <setjmp.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

const size_t RESULT_BYTES = 256;
const int GUARDED_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGTERM};
const int GUARDED_COUNT = sizeof GUARDED_SIGNALS / sizeof GUARDED_SIGNALS[0];

char gResult[RESULT_BYTES];
bool gTerminal = false;
volatile sig_atomic_t gInPrompt = 0;
bool gEchoOff = false;
FILE* gInput = nullptr;
FILE* gOutput = nullptr;
struct termios gSavedAttributes;
struct sigaction gSavedActions[GUARDED_COUNT];
int gSavedCount = 0;
sigjmp_buf gJump;

void blockGuarded(sigset_t& old) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : GUARDED_SIGNALS) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, &old);
}

void ttyPromptRestore() {
  if (gOutput != nullptr) {
    std::fputc('\n', gOutput);
    std::fflush(gOutput);
  }
  if (gEchoOff) {
    gSavedAttributes.c_lflag |= ECHO;
    tcsetattr(fileno(gInput), TCSANOW, &gSavedAttributes);
    gEchoOff = false;
  }
  if (gInput != nullptr && gInput != stdin) {
    std::fclose(gInput);
    gInput = nullptr;
    gOutput = nullptr;
  }
  sigset_t old;
  blockGuarded(old);
  while (gSavedCount > 0) {
    --gSavedCount;
    sigaction(GUARDED_SIGNALS[gSavedCount], &gSavedActions[gSavedCount], nullptr);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  gInPrompt = 0;
}

void ttyPromptSignal(int signal) {
  if (!gInPrompt) return;
  ttyPromptRestore();
  // Under the previous action; when that one returns, the prompt ends empty.
  raise(signal);
  siglongjmp(gJump, 1);
}

int ttyPromptSetup() {
  gEchoOff = false;
  gInPrompt = 0;
  gSavedCount = 0;
  gTerminal = isatty(0) == 1;
  if (!gTerminal) {
    gInput = stdin;
    gOutput = nullptr;
    return 0;
  }
  sigset_t old;
  blockGuarded(old);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = ttyPromptSignal;
  sigemptyset(&action.sa_mask);
  for (int s : GUARDED_SIGNALS) sigaddset(&action.sa_mask, s);
  for (int s : GUARDED_SIGNALS) {
    if (sigaction(s, &action, &gSavedActions[gSavedCount]) != 0) {
      sigprocmask(SIG_SETMASK, &old, nullptr);
      return -1;
    }
    ++gSavedCount;
  }
  return sigprocmask(SIG_SETMASK, &old, nullptr) == 0 ? 0 : -1;
}

void readLine() {
  if (std::fgets(gResult, RESULT_BYTES, gInput) == nullptr) {
    std::memset(gResult, 0, RESULT_BYTES);
    return;
  }
  const size_t length = std::strlen(gResult);
  if (length > 0 && gResult[length - 1] == '\n') gResult[length - 1] = '\0';
}

}  // namespace

const char* get_tty_password(const char* prompt) {
  std::memset(gResult, 0, RESULT_BYTES);
  if (ttyPromptSetup() != 0) {
    if (gTerminal) ttyPromptRestore();
    return gResult;
  }
  if (!gTerminal) {
    readLine();
    return gResult;
  }
  if (sigsetjmp(gJump, 1) != 0) {
    std::memset(gResult, 0, RESULT_BYTES);
    return gResult;
  }
  gInPrompt = 1;
  gInput = std::fopen("/dev/tty", "w+");
  gOutput = gInput;
  if (gInput == nullptr) {
    gInput = stdin;
    gOutput = stderr;
  }
  setvbuf(gInput, nullptr, _IONBF, 0);
  if (tcgetattr(fileno(gInput), &gSavedAttributes) == 0 && (gSavedAttributes.c_lflag & ECHO)) {
    struct termios quiet = gSavedAttributes;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (tcsetattr(fileno(gInput), TCSAFLUSH, &quiet) == 0)
      gEchoOff = true;
    else
      std::fputs("Failed to turn off the echo !!\n", stderr);
  }
  std::fputs(prompt, gOutput);
  std::fflush(gOutput);
  readLine();
  ttyPromptRestore();
  return gResult;
}
