/* The agent's PAM module as the host-configuration tests see it: every call
 * appends "<function> <arguments>" to the file PAM_STANDIN_RECORD names and
 * succeeds, except that the "deny" lines let the stack go on. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The module interface as the PAM library calls it: an opaque handle and
 * two of its return codes. */
typedef struct pam_handle pam_handle_t;
#define PAM_SUCCESS 0
#define PAM_IGNORE 25

static int record(const char* function, int argc, const char** argv) {
  const char* name = getenv("PAM_STANDIN_RECORD");
  int deny = 0;
  if (name) {
    FILE* out = fopen(name, "a");
    if (out) {
      fputs(function, out);
      for (int i = 0; i < argc; ++i) fprintf(out, " %s", argv[i]);
      fputc('\n', out);
      fclose(out);
    }
  }
  for (int i = 0; i < argc; ++i) deny = deny || strcmp(argv[i], "deny") == 0;
  return deny ? PAM_IGNORE : PAM_SUCCESS;
}

int pam_sm_authenticate(pam_handle_t* pamh, int flags, int argc, const char** argv) {
  (void)pamh;
  (void)flags;
  return record("authenticate", argc, argv);
}
int pam_sm_setcred(pam_handle_t* pamh, int flags, int argc, const char** argv) {
  (void)pamh;
  (void)flags;
  return record("setcred", argc, argv);
}
int pam_sm_acct_mgmt(pam_handle_t* pamh, int flags, int argc, const char** argv) {
  (void)pamh;
  (void)flags;
  return record("acct_mgmt", argc, argv);
}
int pam_sm_open_session(pam_handle_t* pamh, int flags, int argc, const char** argv) {
  (void)pamh;
  (void)flags;
  return record("open_session", argc, argv);
}
int pam_sm_close_session(pam_handle_t* pamh, int flags, int argc, const char** argv) {
  (void)pamh;
  (void)flags;
  return record("close_session", argc, argv);
}
int pam_sm_chauthtok(pam_handle_t* pamh, int flags, int argc, const char** argv) {
  (void)pamh;
  (void)flags;
  return record("chauthtok", argc, argv);
}
