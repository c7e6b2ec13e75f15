/* cldap_ping: sends one connectionless LDAP "LDAP ping" (a UDP search of the rootDSE for the
 * Netlogon attribute, filtered on DnsDomain and NtVer) to a domain controller and prints the
 * opcode and flags of the reply.  Built on liblber over a UDP socket of its own, since the
 * libldap of the test machines has no connectionless LDAP.
 *
 *   cldap_ping [ADDR [DNSDOMAIN]]      defaults 127.0.0.2 samdom.test
 *
 * Prints "msgid=7 attr=Netlogon len=N opcode=23 flags=0x..." and exits 0 on a reply that
 * decodes; opcode 23 is LOGON_SAM_LOGON_RESPONSE_EX.  Exits 1 with a message otherwise. */
#include <lber.h>
#include <ldap.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

/* NtVer 6 (NETLOGON_NT_VERSION_5 | NETLOGON_NT_VERSION_5EX), little-endian */
static const char NT_VERSION[4] = {0x06, 0x00, 0x00, 0x00};

/* Encodes the search request; returns NULL on failure.  The caller frees with ber_bvfree. */
static struct berval *encodePing(int msgid, const char *dom) {
    struct berval *req = NULL;
    BerElement *ber = ber_alloc_t(LBER_USE_DER);
    if (ber == NULL) return NULL;
    if (ber_printf(ber, "{it{seeiib", msgid, (ber_tag_t)LDAP_REQ_SEARCH, "", (ber_int_t)LDAP_SCOPE_BASE,
                   (ber_int_t)LDAP_DEREF_NEVER, (ber_int_t)0, (ber_int_t)0, (ber_int_t)0) < 0 ||
        ber_printf(ber, "t{", (ber_tag_t)LDAP_FILTER_AND) < 0 ||
        ber_printf(ber, "t{ss}", (ber_tag_t)LDAP_FILTER_EQUALITY, "DnsDomain", dom) < 0 ||
        ber_printf(ber, "t{so}", (ber_tag_t)LDAP_FILTER_EQUALITY, "NtVer", NT_VERSION,
                   (ber_len_t)sizeof NT_VERSION) < 0 ||
        ber_printf(ber, "}{s}}}", "Netlogon") < 0 || ber_flatten(ber, &req) < 0)
        req = NULL;
    ber_free(ber, 1);
    return req;
}

int main(int argc, char **argv) {
    const char *addr = argc > 1 ? argv[1] : "127.0.0.2";
    const char *dom = argc > 2 ? argv[2] : "samdom.test";
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(389);
    if (inet_pton(AF_INET, addr, &sa.sin_addr) != 1) {
        fprintf(stderr, "cldap_ping: %s is not an IPv4 address\n", addr);
        return 1;
    }

    struct berval *req = encodePing(7, dom);
    if (req == NULL) {
        fputs("cldap_ping: encode failed\n", stderr);
        return 1;
    }
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        perror("cldap_ping: socket");
        ber_bvfree(req);
        return 1;
    }
    struct timeval tv = {3, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ssize_t sent = sendto(s, req->bv_val, req->bv_len, 0, (struct sockaddr *)&sa, sizeof sa);
    ber_bvfree(req);
    char buf[4096];
    ssize_t n = sent < 0 ? -1 : recv(s, buf, sizeof buf, 0);
    close(s);
    if (n <= 0) {
        fprintf(stderr, "cldap_ping: no answer from %s:389/udp\n", addr);
        return 1;
    }

    /* LDAPMessage { messageID, SearchResultEntry { objectName (skipped),
     *   attributes { { type, SET { value } } } } } */
    struct berval in = {(ber_len_t)n, buf}, type, val;
    ber_int_t id = 0;
    ber_tag_t op = 0;
    BerElement *r = ber_init(&in);
    if (r == NULL) {
        fputs("cldap_ping: out of memory\n", stderr);
        return 1;
    }
    int bad = ber_scanf(r, "{it{x{{m[m", &id, &op, &type, &val) == LBER_ERROR || op != LDAP_RES_SEARCH_ENTRY ||
              val.bv_len < 8;
    if (!bad) {
        /* type and val point into the copy of the reply that r holds: read them before ber_free */
        const unsigned char *nl = (const unsigned char *)val.bv_val;
        printf("msgid=%d attr=%.*s len=%lu opcode=%u flags=0x%08x\n", id, (int)type.bv_len, type.bv_val,
               (unsigned long)val.bv_len, (unsigned)(nl[0] | nl[1] << 8),
               (unsigned)nl[4] | (unsigned)nl[5] << 8 | (unsigned)nl[6] << 16 | (unsigned)nl[7] << 24);
    }
    ber_free(r, 1);
    if (bad) {
        fputs("cldap_ping: the reply is no Netlogon search entry\n", stderr);
        return 1;
    }
    return 0;
}
