/* Keeps the library non-empty while it holds no entry points. */
typedef int juvo_exports_placeholder_t;
