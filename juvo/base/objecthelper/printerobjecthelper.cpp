// The printers map helper: entries by key and by alias.
#include "juvo/base/include/groupobjecthelper.h"

#include <string>

#include "juvo/lumo/names.h"

namespace vorn {

JUVO_DEFINE_NIS_MAP_HELPER(PrinterObjectHelper, AD_PRINTER_CATEGORY, "printer", 18, true, "printer")

ADObject PrinterObjectHelper::findPrinterByAlias(const std::string& alias, int* cacheOps) {
  return findNSSObjectByKeyAttrValue(std::string(), VORN_PRINTER_ALIASES, alias, cacheOps);
}

}  // namespace vorn
