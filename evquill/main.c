/* The evquill program: everything is in evquillMain. */
#include "evquill/include/evquill.h"

int main(void) {
  return evquillMain();
}
