#include "smb/client/include/smbfile.h"

#include <algorithm>
#include <vector>

#include "juvo/util/include/lock.h"
#include "juvo/util/include/log.h"
#include "juvo/util/include/strutil.h"
#include "smb/client/include/smb1packet.h"
#include "smb/client/include/smbexception.h"

namespace vorn {

namespace {

const LoggerPtr& clientLogger() {
  static const KeptLogger l("com.olvanti.smb.smbclient");
  return l.get();
}

const uint32_t STATUS_NO_SUCH_FILE = 0xC000000F;
const uint32_t STATUS_NO_MORE_FILES = 0x80000006;
const uint32_t STATUS_BUFFER_TOO_SMALL = 0xC0000023;
const uint32_t STATUS_INVALID_PARAMETER = 0xC000000D;
// What an SMB1 server answers a path-based set it does not support.
const int SMB_SET_PATH_UNSUPPORTED = 124;

// The nine create values of each operation, in openFile's order after the
// name.
enum CreateValue { DISPOSITION, MODE, ACCESS, ROOT_FID, FLAGS, OPTIONS, SHARE, ATTRS, IMPERSONATION };
const uint32_t OPEN_SEARCH_DIR[] = {1, 0, 0x81, 0, 0, 0, 0x3, 0, 2};
const uint32_t OPEN_PRINT[] = {2, 0, 0x120116, 0, 0, 0, 0, 0, 2};
const uint32_t OPEN_MKDIR[] = {2, 0, 0x81, 0, 0, 0x1, 0x3, 0, 2};
const uint32_t OPEN_PUT[] = {0, 0, 0x120116, 0, 0, 0, 0x3, 0, 2};
const uint32_t OPEN_GET[] = {1, 0, 0x1, 0, 0, 0, 0x3, 0, 2};
const uint32_t OPEN_RENAME[] = {1, 0, 0x10080, 0, 0, 0, 0x7, 0, 2};
const uint32_t OPEN_DELETE[] = {1, 0, 0x10080, 0, 0, 0x40, 0x7, 0, 2};
const uint32_t OPEN_RMDIR[] = {1, 0, 0x10080, 0, 0, 0x1, 0x7, 0, 2};
const uint32_t OPEN_QUERY[] = {1, 0, 0x81, 0, 0, 0, 0x3, 0, 2};
const uint32_t OPEN_SET[] = {1, 0, 0x20198, 0, 0, 0, 0x3, 0, 2};
const uint32_t OPEN_LINK[] = {0, 0, 0x2019F, 0, 0, 0, 0x3, 0, 2};

}  // namespace

// ---- Construction and the chain ------------------------------------------------------

SMBClient::SMBClient(const char* domain, const std::string& tree, const char* service, const char* credCache,
                     void* kdcLocatorCallback, void* initCredsCallback,
                     const boost::shared_ptr<void>& callbackData, void* prompter0, void* prompter1)
    : SMBClient(domain, std::string(), std::string(), service, credCache, kdcLocatorCallback, initCredsCallback,
                callbackData, prompter0, prompter1) {
  m_params.setTree(tree);
}

SMBClient::SMBClient(const char* domain, const std::string& server, const std::string& share, const char* service,
                     const char* credCache, void* kdcLocatorCallback, void* initCredsCallback,
                     const boost::shared_ptr<void>& callbackData, void* prompter0, void* prompter1) {
  if (domain) m_params.domain() = toUpper(domain);
  m_params.server() = server;
  m_params.getShare() = share;
  if (service) m_params.service() = service;
  if (credCache) m_params.credCache() = credCache;
  m_params.kdcLocatorCallback = kdcLocatorCallback;
  m_params.initCredsCallback = initCredsCallback;
  m_params.callbackData = callbackData;
  m_params.prompter[0] = prompter0;
  m_params.prompter[1] = prompter1;
}

SMBClient::~SMBClient() {
  try {
    disconnect();
  } catch (const std::exception& e) {
    VORN_LOG(clientLogger(), Logger::DEBUG, "SMB client disconnect failure: %s", e.what());
  }
  {
    Lock lock(m_clientMutex);
    m_handles.clear();
  }
  if (m_tree) m_tree->removeClient(this);
  m_tree.reset();
}

SmbTreePtr SMBClient::getTree(bool connect) {
  if (m_tree) {
    if (connect && !m_tree->isConnected()) m_tree->connect();
    return m_tree;
  }
  m_tree.reset(new SmbTree(m_params));
  m_tree->addClient(this);
  m_tree->connect();
  return m_tree;
}

void SMBClient::connectTree() { getTree(true)->connect(); }

SmbPacketPtr SMBClient::getPacket() { return getTree(false)->getPacket(); }

Smb1Packet* SMBClient::getSmb1Packet() { return dynamic_cast<Smb1Packet*>(getPacket().get()); }

void SMBClient::pktExchange(NetBuf& request, NetBuf& reply, bool fragment) {
  getTree(true)->pktExchange(request, reply, fragment);
}

void SMBClient::send(NetBuf& request) { getTree(true)->send(request); }

void SMBClient::connect() { getTree(true)->connect(); }

void SMBClient::disconnect() {
  if (m_tree && m_tree->isConnected()) m_tree->disconnect();
}

void SMBClient::abortConnect() {
  VORN_LOG(clientLogger(), Logger::DEBUG, "SMB abort connect %s", m_params.getTree(true).c_str());
}

void SMBClient::doPktExchange(NetBuf& request, NetBuf& reply, bool recover) {
  try {
    pktExchange(request, reply, false);
  } catch (const Base_Exception& e) {
    if (!recover) {
      abortConnect();
      throw;
    }
    VORN_LOG(clientLogger(), Logger::INFO, "SMBClient::doPktExchange - Attempting connection recovery: %s rc=%d (0x%x)",
             e.what(), e.rc(), static_cast<unsigned>(e.rc()));
    getTree(true);
    pktExchange(request, reply, false);
  }
}

// ---- Handles -------------------------------------------------------------------------

SmbFHPtr SMBClient::openFile(const char* name, uint32_t disposition, uint32_t mode, uint32_t desiredAccess,
                             uint32_t rootFID, uint32_t createFlags, uint32_t createOptions, uint32_t shareAccess,
                             uint32_t fileAttrs, uint32_t impersonation) {
  SmbTreePtr tree = getTree(true);
  SmbFHPtr fh(new SmbFH(tree, name, disposition, mode, desiredAccess, rootFID, createFlags, createOptions,
                        shareAccess, fileAttrs, impersonation));
  fh->open();
  Lock lock(m_clientMutex);
  m_handles.push_back(fh);
  return fh;
}

SmbFHPtr SMBClient::openPrintFile(const char* name) {
  SmbTreePtr tree = getTree(true);
  const uint32_t* v = OPEN_PRINT;
  SmbFHPtr fh(new SmbFH(tree, name, v[DISPOSITION], v[MODE], v[ACCESS], v[ROOT_FID], v[FLAGS], v[OPTIONS], v[SHARE],
                        v[ATTRS], v[IMPERSONATION]));
  fh->setPrint();
  fh->open();
  Lock lock(m_clientMutex);
  m_handles.push_back(fh);
  return fh;
}

void SMBClient::closeFile(const SmbFHPtr& fh) {
  Lock lock(m_clientMutex);
  if (!fh) return;
  m_handles.remove_if([&](const SmbFHPtr& p) { return p.get() == fh.get(); });
  fh->close();
}

template <typename Op>
void SMBClient::throughHandle(const char* path, const uint32_t* v, Op op) {
  SmbFHPtr fh = openFile(path, v[DISPOSITION], v[MODE], v[ACCESS], v[ROOT_FID], v[FLAGS], v[OPTIONS], v[SHARE],
                         v[ATTRS], v[IMPERSONATION]);
  op(fh);
  closeFile(fh);
}

// ---- Data ----------------------------------------------------------------------------

void SMBClient::transaction(const SmbFHPtr& fh, NetBuf& data, NetBuf& reply, uint16_t maxReply) {
  VORN_LOG(clientLogger(), Logger::TRACE,
           "SMBClient::transaction - Doing SMB/SMB2 transaction using file handle %s ..... \n",
           fh->handleText().c_str());
  SmbPacketPtr packet = getPacket();
  if (maxReply == 0) maxReply = static_cast<uint16_t>(packet->getMaxReadSize());
  NetBuf request;
  packet->transaction(request, fh->handle, &data, maxReply);
  doPktExchange(request, reply, false);
  packet->processTransaction(reply);
}

void SMBClient::write(const SmbFHPtr& fh, uint32_t offset, NetBuf& data) {
  VORN_LOG(clientLogger(), Logger::TRACE, "Performing SMB write to file handle %s at offset %d.\n",
           fh->handleText().c_str(), static_cast<int>(offset));
  data.setCursor(0);
  boost::shared_ptr<NetBuf> flat = data.flatten();
  flat->setCursor(0);
  const uint8_t* bytes = flat->getStart();
  uint32_t remaining = static_cast<uint32_t>(flat->getLength());
  SmbPacketPtr packet = getPacket();
  const uint32_t limit = packet->getMaxWriteSize();
  NetBuf request;
  NetBuf reply;
  while (remaining != 0) {
    const uint32_t chunk = std::min(limit, remaining);
    request.reset();
    reply.reset();
    packet->write(request, fh->handle, bytes, chunk, offset);
    doPktExchange(request, reply, false);
    // A server may take fewer bytes than sent; the rest goes again from
    // where it stopped. Taking none would never end.
    uint32_t written = 0;
    packet->processWrite(reply, written);
    if (written == 0 || written > chunk)
      VORN_THROW(SMBClientException, SMBC_BAD_LENGTH,
                 "SMBClient::write: server wrote %u of %u bytes at offset %u", written, chunk, offset);
    remaining -= written;
    VORN_LOG(clientLogger(), Logger::DEBUG, "SMBClient::write: writeSize=%u offset=%d (remain=%u)...\n", written,
             static_cast<int>(offset), remaining);
    offset += written;
    bytes += written;
  }
}

uint32_t SMBClient::read(const SmbFHPtr& fh, NetBuf& data, uint32_t offset, int64_t size) {
  SmbPacketPtr packet = getPacket();
  const uint32_t limit = packet->getMaxWriteSize();
  VORN_LOG(clientLogger(), Logger::TRACE,
           "SMBClient::read: SMB ReadAndX to file handle=%s at offset=%d with size=%d requestsize=%u.\n",
           fh->handleText().c_str(), static_cast<int>(offset), static_cast<int>(size), limit);
  uint32_t total = 0;
  NetBuf request;
  NetBuf reply;
  while (size > 0) {
    const uint32_t asked = static_cast<uint32_t>(std::min<int64_t>(limit, size));
    request.reset();
    reply.reset();
    packet->read(request, fh->handle, offset, asked);
    VORN_LOG(clientLogger(), Logger::TRACE, "SMBClient::read: ReadAndX requestSize=%u  offset=%d  (size=%u)...\n",
             asked, static_cast<int>(offset), static_cast<unsigned>(size));
    doPktExchange(request, reply, false);
    uint32_t got = 0;
    packet->processRead(reply, data, got);
    VORN_LOG(clientLogger(), Logger::TRACE,
             "SMBClient::read: ReadAndX got dataReceived=%u  dataLenLow=%u  (requestSize=%u)\n", got, 0u, asked);
    total += got;
    if (got < asked) break;
    size -= got;
    if (size <= 0) break;
    offset += got;
  }
  data.setCursor(0);
  VORN_LOG(clientLogger(), Logger::TRACE, "SMBClient::read: return %u bytes received\n", total);
  return total;
}

// ---- Directory search ----------------------------------------------------------------

void SMBClient::searchExchange(SmbSearchRecord& search, NetBuf& reply) {
  SmbPacketPtr packet = getPacket();
  bool openFirst = false;
  NetBuf request;
  for (;;) {
    request.reset();
    reply.reset();
    if (openFirst) {
      const uint32_t* v = OPEN_SEARCH_DIR;
      search.dirHandle = openFile(search.directory.c_str(), v[DISPOSITION], v[MODE], v[ACCESS], v[ROOT_FID],
                                  v[FLAGS], v[OPTIONS], v[SHARE], v[ATTRS], v[IMPERSONATION]);
    }
    try {
      packet->queryDirectory(search, request, packet->getMaxTransactSize());
      doPktExchange(request, reply, false);
    } catch (const SMBException& e) {
      const uint32_t rc = static_cast<uint32_t>(e.rc());
      if (rc == SMB_NEEDS_FILE_HANDLE && !openFirst) {
        openFirst = true;
        continue;
      }
      if (rc != STATUS_NO_SUCH_FILE && rc != STATUS_NO_MORE_FILES) throw;
    }
    break;
  }
  packet->processQueryDirectory(reply, search);
}

SMBSrchList::SMBSrchList(SMBClient* client, const std::string& directory, const std::string& pattern,
                         uint16_t attributes, uint32_t infoClass)
    : m_client(client), m_attributes(attributes), m_search(directory, pattern, attributes, infoClass) {
  VORN_LOG(clientLogger(), Logger::TRACE, "SMBSrchList::SMBSrchList pattern=%s attributes=0x%x infoClass=0x%x\n",
           pattern.c_str(), attributes, infoClass);
  m_client->searchExchange(m_search, m_reply);
}

SMBSrchList::~SMBSrchList() {
  try {
    m_client->closeFile(m_search.dirHandle);
  } catch (const std::exception& e) {
    VORN_LOG(clientLogger(), Logger::DEBUG, "SMBSrchList: closing the directory failed: %s", e.what());
  }
}

bool SMBSrchList::nextEntry() {
  const uint32_t count = m_search.entryCount;
  const uint32_t length = m_search.outputLength;
  VORN_LOG(clientLogger(), Logger::TRACE, "SMBSrchList::nextEntry: m_curCount=%u  responseCount=%u\n", m_curCount,
           count);
  if ((count != 0 && m_curCount >= count) || (length != 0 && m_consumed >= length)) {
    if (m_search.endOfSearch) {
      VORN_LOG(clientLogger(), Logger::TRACE, "SMBSrchList: end of search\n");
    } else {
      m_client->searchExchange(m_search, m_reply);
      m_curCount = 0;
      m_consumed = 0;
      if (m_search.entryCount > 0) {
        m_curCount = 1;
        return true;
      }
      return m_search.outputLength > 0;
    }
  }
  if (count > m_curCount) {
    ++m_curCount;
    return true;
  }
  return length > m_consumed;
}

bool SMBSrchList::next(FileInfo& info) {
  if (!nextEntry()) return false;
  // The walk only moves forward and stays inside the reply, whatever the
  // server wrote or announced.
  const uint32_t start = m_reply.getOffset();
  if (uint64_t(start) + 4 > m_reply.getLength())
    VORN_THROW(SMBClientException, SMBC_MALFORMED_REPLY, "SMBSrchList::next: entry at %u past the reply", start);
  const uint32_t offset = m_reply.getUint32();
  if (offset != 0 && (offset < 4 || uint64_t(start) + offset > m_reply.getLength()))
    VORN_THROW(SMBClientException, SMBC_MALFORMED_REPLY, "SMBSrchList::next: entry offset %u outside the reply",
               offset);
  if (m_search.outputLength != 0) m_consumed = offset == 0 ? m_search.outputLength : m_consumed + offset;
  info.unmarshal(m_reply, offset);
  info.chkPopulated(FI_FILE_NAME);
  m_search.setResumeName(info.fileName);
  info.chkPopulated(FI_FILE_INDEX);
  m_search.resumeKey = info.fileIndex;
  VORN_LOG(clientLogger(), Logger::TRACE, "SMBSrchList::next: resumeKey=%u  longname=%s\n", m_search.resumeKey,
           info.fileName.c_str());
  if (offset != 0) m_reply.setCursor(start + offset);
  return true;
}

// ---- File operations -----------------------------------------------------------------

void SMBClient::queryFileInfo(const SmbFHPtr& fh, FileInfo& info) {
  SmbPacketPtr packet = getPacket();
  NetBuf request;
  NetBuf reply;
  packet->queryFileInfo(request, fh->handle, info, packet->getMaxTransactSize());
  doPktExchange(request, reply, false);
  uint32_t dataOffset = 0;
  uint32_t dataLength = 0;
  packet->processQueryFileInfo(reply, dataOffset, dataLength);
  if (dataLength == 0)
    VORN_THROW(SMBException, static_cast<int>(STATUS_INVALID_PARAMETER),
               "SMBClient::queryFileInfo - server returns no FileInfo.Make sure the request path is a file.");
  info.unmarshal(reply, dataLength);
}

void SMBClient::setFileInfo(const SmbFHPtr& fh, FileInfo& info) {
  SmbPacketPtr packet = getPacket();
  NetBuf request;
  NetBuf reply;
  packet->setFileInfo(request, fh->handle, info);
  doPktExchange(request, reply, false);
  packet->processSetFileInfo(reply);
}

void SMBClient::queryPathInfo(const std::string& path, FileInfo& info) {
  try {
    SmbPacketPtr packet = getPacket();
    NetBuf request;
    NetBuf reply;
    packet->queryPathInfo(request, path, info);
    doPktExchange(request, reply, true);
    uint32_t dataOffset = 0;
    uint32_t dataLength = 0;
    packet->processQueryPathInfo(reply, dataOffset, dataLength);
    info.unmarshal(reply, dataLength);
  } catch (const SMBException& e) {
    if (e.rc() != SMB_NEEDS_FILE_HANDLE) throw;
    VORN_LOG(clientLogger(), Logger::DEBUG, "Create a file handle and do query file info.");
    throughHandle(path.c_str(), OPEN_QUERY, [&](const SmbFHPtr& fh) { queryFileInfo(fh, info); });
  }
}

void SMBClient::setPathInfo(const std::string& path, FileInfo& info) {
  for (int attempts = 0;;) {
    try {
      if (m_options & SMBCLIENT_SET_THROUGH_HANDLE) {
        throughHandle(path.c_str(), OPEN_SET, [&](const SmbFHPtr& fh) { setFileInfo(fh, info); });
      } else {
        SmbPacketPtr packet = getPacket();
        NetBuf request;
        NetBuf reply;
        packet->setPathInfo(request, path, info);
        doPktExchange(request, reply, true);
        packet->processSetFileInfo(reply);
      }
      return;
    } catch (const SMBException& e) {
      VORN_LOG(clientLogger(), Logger::DEBUG, "setPathInfo: error=0x%x\n", static_cast<unsigned>(e.rc()));
      if (e.rc() != SMB_SET_PATH_UNSUPPORTED && e.rc() != SMB_NEEDS_FILE_HANDLE) throw;
      m_options |= SMBCLIENT_SET_THROUGH_HANDLE;
      // The second such failure came through a handle: the set cannot be
      // done, and a caller must not take it as done.
      if (++attempts >= 2) throw;
    }
  }
}

void SMBClient::makeDirectory(const char* path) {
  VORN_LOG(clientLogger(), Logger::DEBUG, "SMB mkdir %s", path);
  throughHandle(path, OPEN_MKDIR, [](const SmbFHPtr&) {});
}

void SMBClient::removeDirectory(const char* path) {
  VORN_LOG(clientLogger(), Logger::DEBUG, "SMB rmdir %s", path);
  throughHandle(path, OPEN_RMDIR, [&](const SmbFHPtr& fh) {
    FileInfo info(FileDispositionInformation);
    setFileInfo(fh, info);
  });
}

void SMBClient::deleteFile(const char* path) {
  VORN_LOG(clientLogger(), Logger::DEBUG, "SMB delete file %s", path);
  throughHandle(path, OPEN_DELETE, [&](const SmbFHPtr& fh) {
    FileInfo info(FileDispositionInformation);
    setFileInfo(fh, info);
  });
}

void SMBClient::renameFile(const char* oldName, const char* newName, uint16_t attributes) {
  VORN_LOG(clientLogger(), Logger::DEBUG, "SMB rename %s to %s attributes=0x%x", oldName, newName, attributes);
  SmbPacketPtr packet = getPacket();
  if (packet->supportsRename()) {
    NetBuf request;
    NetBuf reply;
    packet->rename(request, oldName, newName, attributes);
    doPktExchange(request, reply, true);
    return;
  }
  throughHandle(oldName, OPEN_RENAME, [&](const SmbFHPtr& fh) {
    FileInfo info(FileRenameInformation);
    info.fileName = newName;
    info.populated |= FI_FILE_NAME;
    info.replaceIfExists = false;
    setFileInfo(fh, info);
  });
}

std::string toCrlf(const uint8_t* src, size_t n) {
  std::string out;
  out.reserve(n + n / 8);
  for (size_t i = 0; i < n; ++i) {
    if (src[i] == 0x0A) out.push_back('\r');
    out.push_back(static_cast<char>(src[i]));
  }
  return out;
}

std::string fromCrlf(const uint8_t* src, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i)
    if (src[i] != 0x0D) out.push_back(static_cast<char>(src[i]));
  return out;
}

void SMBClient::putRemoteFile(const char* remoteName, FILE* src, bool convert) {
  VORN_LOG(clientLogger(), Logger::DEBUG, "SMB putRemoteFile - remoteFile=%s fhSrc=%p convertCRLF=%d", remoteName,
           static_cast<void*>(src), convert ? 1 : 0);
  const uint32_t chunk = getPacket()->getMaxReadSize() - 68;
  std::vector<uint8_t> buffer(chunk);
  const uint32_t* v = OPEN_PUT;
  SmbFHPtr fh = openFile(remoteName, v[DISPOSITION], v[MODE], v[ACCESS], v[ROOT_FID], v[FLAGS], v[OPTIONS],
                         v[SHARE], v[ATTRS], v[IMPERSONATION]);
  uint32_t offset = 0;
  NetBuf data;
  for (;;) {
    const size_t n = std::fread(buffer.data(), 1, chunk, src);
    if (n < chunk && std::ferror(src)) {
      closeFile(fh);
      VORN_THROW(SMBClientException, SMBC_DISK_FULL, "Error reading local file");
    }
    if (n == 0) break;
    data.reset();
    if (convert) {
      const std::string converted = toCrlf(buffer.data(), n);
      data.putBytes(converted.data(), converted.size());
    } else {
      data.putBytes(buffer.data(), n);
    }
    const uint32_t count = static_cast<uint32_t>(data.getLength());
    data.setCursor(0);
    write(fh, offset, data);
    offset += count;
  }
  closeFile(fh);
}

void SMBClient::getRemoteFile(const char* remoteName, FILE* dst, bool convert) {
  VORN_LOG(clientLogger(), Logger::DEBUG, "SMB getRemoteFile - remoteFile=%s fhDst=%p convertCRLF=%d", remoteName,
           static_cast<void*>(dst), convert ? 1 : 0);
  const uint32_t* v = OPEN_GET;
  SmbFHPtr fh = openFile(remoteName, v[DISPOSITION], v[MODE], v[ACCESS], v[ROOT_FID], v[FLAGS], v[OPTIONS],
                         v[SHARE], v[ATTRS], v[IMPERSONATION]);
  FileInfo info(FileStreamInformation);
  queryFileInfo(fh, info);
  info.chkPopulated(FI_END_OF_FILE);
  uint32_t size = static_cast<uint32_t>(info.endOfFile);
  uint32_t chunk = getPacket()->getMaxWriteSize() - 68;
  uint32_t offset = 0;
  NetBuf data;
  while (size != 0) {
    chunk = std::min(chunk, size);
    data.setCursor(0);
    const uint32_t got = read(fh, data, offset, chunk);
    if (got == 0) {
      closeFile(fh);
      VORN_THROW(SMBClientException, SMBC_BAD_LENGTH,
                 "SMB getRemoteFile: no data at offset %u of %s, %u bytes short", offset, remoteName, size);
    }
    const uint8_t* bytes = data.getStart();
    bool full = true;
    if (convert) {
      const std::string converted = fromCrlf(bytes, got);
      full = std::fwrite(converted.data(), 1, converted.size(), dst) == converted.size();
    } else {
      full = std::fwrite(bytes, 1, got, dst) == got;
    }
    if (!full) {
      closeFile(fh);
      VORN_THROW(SMBClientException, SMBC_DISK_FULL, "Error disk full");
    }
    size -= std::min(got, size);
    offset += got;
  }
  closeFile(fh);
}

std::string SMBClient::readLink(const char* path, uint32_t infoClass) {
  FileInfo info(infoClass);
  queryPathInfo(path, info);
  info.chkPopulated(FI_LINK_TARGET);
  return info.linkTarget;
}

void SMBClient::createLink(const char* path, const char* target, uint32_t infoClass) {
  throughHandle(path, OPEN_LINK, [](const SmbFHPtr&) {});
  FileInfo info(infoClass);
  info.linkTarget = target;
  info.populated |= FI_LINK_TARGET;
  setPathInfo(path, info);
}

void SMBClient::ntTransGetSecDesc(const SmbFHPtr& fh, uint32_t securityInformation, SecurityDescriptor& sd) {
  Smb1Packet* packet = getSmb1Packet();
  if (!packet) VORN_THROW(SMBException, SMB_NOT_IMPLEMENTED, "This dialect is currently not implemented in SMB2.");
  uint32_t maximum = 512;
  NetBuf request;
  NetBuf reply;
  for (int attempts = 0;;) {
    reply.reset();
    packet->ntTransQuerySecDesc(request, fh->handle.fid, securityInformation, maximum);
    try {
      doPktExchange(request, reply, false);
    } catch (const SMBException& e) {
      if (static_cast<uint32_t>(e.rc()) != STATUS_BUFFER_TOO_SMALL) throw;
      packet->processNTTransQuerySecDesc(reply, maximum);
      if (++attempts >= 5)
        VORN_THROW(SMBException, static_cast<int>(STATUS_BUFFER_TOO_SMALL),
                   "SMBClient::ntTransGetSecDesc - too many retries");
      continue;
    }
    uint32_t lengthNeeded = maximum;
    packet->processNTTransQuerySecDesc(reply, lengthNeeded);
    sd.unmarshal(reply);
    return;
  }
}

void SMBClient::ntTransSetSecDesc(const SmbFHPtr& fh, SecurityDescriptor& sd) {
  Smb1Packet* packet = getSmb1Packet();
  if (!packet) VORN_THROW(SMBException, SMB_NOT_IMPLEMENTED, "This dialect is currently not implemented in SMB2.");
  NetBuf request;
  NetBuf reply;
  packet->ntTransSetSecDesc(request, fh->handle.fid, sd);
  sd.marshal(request);
  doPktExchange(request, reply, false);
  packet->processNTTransSetSecDesc(reply);
}

}  // namespace vorn
