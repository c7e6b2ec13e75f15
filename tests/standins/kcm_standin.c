/* A KCM daemon for tests: serves the requests the Kerberos library's KCM
 * cache type sends, plus the owner change (13) and the status query (30)
 * the system relies on, on the Unix socket named on the command line.
 *
 *   kcm_standin SOCKET [--short-stat] [--gen-name NAME]
 *
 * Caches live in memory, each owned by the uid and gid of the peer that
 * made it; names are "<uid>" and "<uid>:<suffix>". A peer other than root
 * sees and touches its own caches only. Credentials and principals are kept
 * as the bytes the library sent. With --short-stat the answer to request 30
 * carries 8 bytes instead of 12; with --gen-name the first new unique cache
 * is named NAME. Unknown requests get KRB5_CC_NOSUPP, which
 * makes the library fall back to the older requests. */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <krb5.h>

#include "standins/unix_listener.h"

enum {
  OP_NOOP = 0,
  OP_GEN_NEW = 3,
  OP_INITIALIZE = 4,
  OP_DESTROY = 5,
  OP_STORE = 6,
  OP_GET_PRINCIPAL = 8,
  OP_GET_CRED_UUID_LIST = 9,
  OP_GET_CRED_BY_UUID = 10,
  OP_SET_FLAGS = 12,
  OP_CHOWN = 13,
  OP_CHMOD = 14,
  OP_GET_CACHE_UUID_LIST = 18,
  OP_GET_CACHE_BY_UUID = 19,
  OP_GET_DEFAULT_CACHE = 20,
  OP_SET_DEFAULT_CACHE = 21,
  OP_GET_KDC_OFFSET = 22,
  OP_SET_KDC_OFFSET = 23,
  OP_STAT = 30,
  OP_REPLACE = 13002
};

#define UUID_LEN 16
#define MAX_CLIENTS 64
#define MAX_REQUEST (1024 * 1024)

struct blob {
  unsigned char* data;
  size_t length;
};

struct cred {
  unsigned char uuid[UUID_LEN];
  struct blob bytes;
  struct cred* next;
};

struct cache {
  char* name;
  uid_t uid;
  gid_t gid;
  uint32_t mode;
  unsigned char uuid[UUID_LEN];
  struct blob principal; /* length 0: not initialised */
  struct cred* creds;    /* in store order */
  int32_t kdc_offset;
  struct cache* next;
};

struct default_name {
  uid_t uid;
  char* name;
  struct default_name* next;
};

struct client {
  int fd;
  uid_t uid;
  gid_t gid;
};

struct out {
  unsigned char* data;
  size_t length;
  size_t capacity;
};

static struct cache* caches;
static struct default_name* defaults;
static unsigned long serial;
static int short_stat;
static const char* gen_name; /* the next unique name, once */
static int trace; /* KCM_STANDIN_TRACE set: one line per request on stderr */

static void die(const char* what) {
  perror(what);
  exit(1);
}

static void* xmalloc(size_t n) {
  void* p = malloc(n ? n : 1);
  if (!p) die("malloc");
  return p;
}

static void put(struct out* o, const void* data, size_t n) {
  if (o->length + n > o->capacity) {
    o->capacity = (o->length + n) * 2 + 64;
    o->data = realloc(o->data, o->capacity);
    if (!o->data) die("realloc");
  }
  memcpy(o->data + o->length, data, n);
  o->length += n;
}

static void put32(struct out* o, uint32_t v) {
  unsigned char b[4] = {(unsigned char)(v >> 24), (unsigned char)(v >> 16), (unsigned char)(v >> 8),
                        (unsigned char)v};
  put(o, b, 4);
}

static uint32_t get32(const unsigned char* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

static void new_uuid(unsigned char* uuid) {
  unsigned long n = ++serial;
  memset(uuid, 0, UUID_LEN);
  for (int i = 0; i < 8; ++i) uuid[UUID_LEN - 1 - i] = (unsigned char)(n >> (8 * i));
  uuid[0] = 0x6b;
}

static void set_blob(struct blob* b, const unsigned char* data, size_t n) {
  free(b->data);
  b->data = xmalloc(n);
  memcpy(b->data, data, n);
  b->length = n;
}

static void free_creds(struct cache* c) {
  while (c->creds) {
    struct cred* next = c->creds->next;
    free(c->creds->bytes.data);
    free(c->creds);
    c->creds = next;
  }
}

static struct cache* find_cache(const char* name) {
  for (struct cache* c = caches; c; c = c->next)
    if (strcmp(c->name, name) == 0) return c;
  return NULL;
}

static int may_access(const struct client* cl, const struct cache* c) { return cl->uid == 0 || cl->uid == c->uid; }

/* A peer other than root names only caches "<its uid>" or "<its uid>:...". */
static int may_name(const struct client* cl, const char* name) {
  if (cl->uid == 0) return 1;
  char prefix[32];
  int n = snprintf(prefix, sizeof(prefix), "%u", (unsigned)cl->uid);
  return strncmp(name, prefix, (size_t)n) == 0 && (name[n] == '\0' || name[n] == ':');
}

static struct cache* add_cache(const struct client* cl, const char* name) {
  struct cache* c = xmalloc(sizeof(*c));
  memset(c, 0, sizeof(*c));
  c->name = strdup(name);
  c->uid = cl->uid;
  c->gid = cl->gid;
  c->mode = 0600;
  new_uuid(c->uuid);
  c->next = caches;
  caches = c;
  return c;
}

static void remove_cache(struct cache* victim) {
  for (struct cache** p = &caches; *p; p = &(*p)->next) {
    if (*p == victim) {
      *p = victim->next;
      free_creds(victim);
      free(victim->principal.data);
      free(victim->name);
      free(victim);
      return;
    }
  }
}

static const char* default_for(uid_t uid) {
  for (struct default_name* d = defaults; d; d = d->next)
    if (d->uid == uid) return d->name;
  return NULL;
}

static void set_default(uid_t uid, const char* name) {
  for (struct default_name* d = defaults; d; d = d->next) {
    if (d->uid == uid) {
      free(d->name);
      d->name = strdup(name);
      return;
    }
  }
  struct default_name* d = xmalloc(sizeof(*d));
  d->uid = uid;
  d->name = strdup(name);
  d->next = defaults;
  defaults = d;
}

/* The length of the marshalled principal at p (name type, component count,
 * counted realm and components), or 0 when it does not fit in n bytes. */
static size_t principal_length(const unsigned char* p, size_t n) {
  if (n < 8) return 0;
  uint32_t count = get32(p + 4);
  size_t at = 8;
  for (uint32_t i = 0; i <= count; ++i) {
    if (n - at < 4) return 0;
    uint32_t len = get32(p + at);
    at += 4;
    if (n - at < len) return 0;
    at += len;
  }
  return at;
}

static void append_cred(struct cache* c, const unsigned char* data, size_t n) {
  struct cred* cr = xmalloc(sizeof(*cr));
  memset(cr, 0, sizeof(*cr));
  new_uuid(cr->uuid);
  set_blob(&cr->bytes, data, n);
  struct cred** tail = &c->creds;
  while (*tail) tail = &(*tail)->next;
  *tail = cr;
}

/* Handles one request body; fills the reply data after the status word and
 * returns the status. */
static int32_t handle(const struct client* cl, const unsigned char* req, size_t len, struct out* reply) {
  if (len < 4) return KRB5_CC_IO;
  const unsigned op = ((unsigned)req[2] << 8) | req[3];
  const unsigned char* arg = req + 4;
  size_t left = len - 4;
  const char* name = NULL;
  struct cache* c = NULL;

  switch (op) {
    case OP_NOOP:
      return 0;
    case OP_GEN_NEW: {
      char fresh[64];
      if (gen_name && !find_cache(gen_name)) {
        snprintf(fresh, sizeof(fresh), "%s", gen_name);
        gen_name = NULL;
      } else do {
        snprintf(fresh, sizeof(fresh), "%u:%04lx", (unsigned)cl->uid, (++serial * 2654435761UL) & 0xffff);
      } while (find_cache(fresh));
      add_cache(cl, fresh);
      put(reply, fresh, strlen(fresh) + 1);
      return 0;
    }
    case OP_GET_CACHE_UUID_LIST:
      for (c = caches; c; c = c->next)
        if (may_access(cl, c)) put(reply, c->uuid, UUID_LEN);
      return 0;
    case OP_GET_CACHE_BY_UUID:
      if (left < UUID_LEN) return KRB5_CC_IO;
      for (c = caches; c; c = c->next)
        if (may_access(cl, c) && memcmp(c->uuid, arg, UUID_LEN) == 0) {
          put(reply, c->name, strlen(c->name) + 1);
          return 0;
        }
      return KRB5_CC_END;
    case OP_GET_DEFAULT_CACHE: {
      const char* d = default_for(cl->uid);
      char own[32];
      if (!d) {
        snprintf(own, sizeof(own), "%u", (unsigned)cl->uid);
        d = own;
      }
      put(reply, d, strlen(d) + 1);
      return 0;
    }
    default:
      break;
  }

  /* Every other request names a cache first. */
  const unsigned char* end = memchr(arg, '\0', left);
  if (!end) return KRB5_CC_IO;
  name = (const char*)arg;
  left -= (size_t)(end + 1 - arg);
  arg = end + 1;
  c = find_cache(name);
  if (c && !may_access(cl, c)) return KRB5_FCC_PERM;

  switch (op) {
    case OP_INITIALIZE:
      if (!c) {
        if (!may_name(cl, name)) return KRB5_FCC_PERM;
        c = add_cache(cl, name);
      }
      free_creds(c);
      set_blob(&c->principal, arg, left);
      return 0;
    case OP_REPLACE: {
      /* KDC offset, principal, then counted credentials: all or nothing. */
      if (left < 4) return KRB5_CC_IO;
      size_t plen = principal_length(arg + 4, left - 4);
      if (plen == 0 || left - 4 - plen < 4) return KRB5_CC_IO;
      const unsigned char* at = arg + 4 + plen;
      size_t rest = left - 4 - plen - 4;
      uint32_t ncreds = get32(at);
      at += 4;
      const unsigned char* first = at;
      for (uint32_t i = 0; i < ncreds; ++i) {
        if (rest < 4 || rest - 4 < get32(at)) return KRB5_CC_IO;
        size_t len = get32(at);
        at += 4 + len;
        rest -= 4 + len;
      }
      if (!c) {
        if (!may_name(cl, name)) return KRB5_FCC_PERM;
        c = add_cache(cl, name);
      }
      free_creds(c);
      c->kdc_offset = (int32_t)get32(arg);
      set_blob(&c->principal, arg + 4, plen);
      at = first;
      for (uint32_t i = 0; i < ncreds; ++i) {
        size_t len = get32(at);
        append_cred(c, at + 4, len);
        at += 4 + len;
      }
      return 0;
    }
    case OP_SET_DEFAULT_CACHE:
      if (!may_name(cl, name)) return KRB5_FCC_PERM;
      set_default(cl->uid, name);
      return 0;
    default:
      break;
  }

  if (!c) return KRB5_FCC_NOFILE;

  switch (op) {
    case OP_DESTROY:
      remove_cache(c);
      return 0;
    case OP_STORE: {
      if (c->principal.length == 0) return KRB5_FCC_NOFILE;
      append_cred(c, arg, left);
      return 0;
    }
    case OP_GET_PRINCIPAL:
      if (c->principal.length == 0) return KRB5_FCC_NOFILE;
      put(reply, c->principal.data, c->principal.length);
      return 0;
    case OP_GET_CRED_UUID_LIST:
      if (c->principal.length == 0) return KRB5_FCC_NOFILE;
      for (struct cred* cr = c->creds; cr; cr = cr->next) put(reply, cr->uuid, UUID_LEN);
      return 0;
    case OP_GET_CRED_BY_UUID:
      if (left < UUID_LEN) return KRB5_CC_IO;
      for (struct cred* cr = c->creds; cr; cr = cr->next)
        if (memcmp(cr->uuid, arg, UUID_LEN) == 0) {
          put(reply, cr->bytes.data, cr->bytes.length);
          return 0;
        }
      return KRB5_CC_END;
    case OP_SET_FLAGS:
      return 0;
    case OP_CHOWN:
      /* Only root gives a cache away. */
      if (left < 8) return KRB5_CC_IO;
      if (cl->uid != 0) return KRB5_FCC_PERM;
      c->uid = get32(arg);
      c->gid = get32(arg + 4);
      return 0;
    case OP_CHMOD:
      if (left < 2) return KRB5_CC_IO;
      c->mode = ((uint32_t)arg[0] << 8) | arg[1];
      return 0;
    case OP_GET_KDC_OFFSET:
      put32(reply, (uint32_t)c->kdc_offset);
      return 0;
    case OP_SET_KDC_OFFSET:
      if (left < 4) return KRB5_CC_IO;
      c->kdc_offset = (int32_t)get32(arg);
      return 0;
    case OP_STAT:
      put32(reply, c->uid);
      put32(reply, c->gid);
      if (!short_stat) put32(reply, c->mode);
      return 0;
    default:
      if (trace) fprintf(stderr, "kcm_standin: request %u not served\n", op);
      return KRB5_CC_NOSUPP;
  }
}

static int read_all(int fd, unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t r = read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return -1;
    p += r;
    n -= (size_t)r;
  }
  return 0;
}

static int write_all(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

/* One framed request of the client: 0, or -1 when the connection is over. */
static int serve_one(const struct client* cl) {
  unsigned char head[4];
  if (read_all(cl->fd, head, 4) != 0) return -1;
  uint32_t len = get32(head);
  if (len > MAX_REQUEST) return -1;
  unsigned char* req = xmalloc(len);
  if (read_all(cl->fd, req, len) != 0) {
    free(req);
    return -1;
  }
  struct out data = {0};
  int32_t status = handle(cl, req, len, &data);
  if (trace) fprintf(stderr, "kcm_standin: uid %u request %u status %d\n", (unsigned)cl->uid,
                     len >= 4 ? ((unsigned)req[2] << 8) | req[3] : 0u, (int)status);
  free(req);
  if (status != 0) data.length = 0;
  struct out frame = {0};
  put32(&frame, (uint32_t)(data.length + 4));
  put32(&frame, 0);
  put32(&frame, (uint32_t)status);
  if (data.length) put(&frame, data.data, data.length);
  int rc = write_all(cl->fd, frame.data, frame.length);
  free(data.data);
  free(frame.data);
  return rc;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: kcm_standin SOCKET [--short-stat]\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--short-stat") == 0) short_stat = 1;
    if (strcmp(argv[i], "--gen-name") == 0 && i + 1 < argc) gen_name = argv[++i];
  }
  trace = getenv("KCM_STANDIN_TRACE") != NULL;
  signal(SIGPIPE, SIG_IGN);
  int listener = standinListen(argv[1], 16, 0666);
  if (listener < 0) die("listen");

  struct client clients[MAX_CLIENTS];
  int count = 0;
  for (;;) {
    struct pollfd fds[MAX_CLIENTS + 1];
    fds[0].fd = listener;
    fds[0].events = count < MAX_CLIENTS ? POLLIN : 0;
    for (int i = 0; i < count; ++i) {
      fds[i + 1].fd = clients[i].fd;
      fds[i + 1].events = POLLIN;
    }
    if (poll(fds, (nfds_t)count + 1, -1) < 0) {
      if (errno == EINTR) continue;
      die("poll");
    }
    for (int i = count - 1; i >= 0; --i) {
      if (!(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (serve_one(&clients[i]) != 0) {
        close(clients[i].fd);
        clients[i] = clients[--count];
      }
    }
    if (fds[0].revents & POLLIN) {
      int fd = accept(listener, NULL, NULL);
      if (fd < 0) continue;
      struct ucred peer;
      socklen_t n = sizeof(peer);
      if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &n) != 0) {
        close(fd);
        continue;
      }
      clients[count].fd = fd;
      clients[count].uid = peer.uid;
      clients[count].gid = peer.gid;
      ++count;
    }
  }
}
