#include "smb/client/include/smbexception.h"

#include "juvo/util/include/error_texts.h"
#include "smb/rpcclient/include/errmapper.h"

namespace vorn {

std::string smbStatusText(uint32_t status) {
  std::string text;
  if (g_smbServerErrMapper.getErrText(static_cast<int>(status), text)) return text;
  return formatMessage("Window Errors (status=0x%x) %s", status, WinErrorToString(static_cast<int>(status)));
}

}  // namespace vorn
