// The file and named-pipe interface of the SMB client: one share of one
// server, reached with one set of connection parameters. It creates the
// chain below it (tree connection, session, server connection) on first use,
// has the connection's packet layer build every request and parse every
// reply, and offers the data operations the DCE/RPC transport runs on, the
// file operations and a cursor over a directory's entries.
#ifndef SMB_CLIENT_INCLUDE_SMBFILE_H_
#define SMB_CLIENT_INCLUDE_SMBFILE_H_

#include <cstdint>
#include <cstdio>
#include <list>
#include <string>

#include <boost/shared_ptr.hpp>

#include "juvo/util/include/mutex.h"
#include "juvo/util/include/netbuf.h"
#include "juvo/util/include/secdesc.h"
#include "juvo/util/include/thread_annotations.h"
#include "smb/client/include/fileinfo.h"
#include "smb/client/include/smbfh.h"
#include "smb/client/include/smbobject.h"
#include "smb/client/include/smbpacket.h"
#include "smb/client/include/smbsearchrecord.h"
#include "smb/client/include/smbtree.h"

namespace vorn {

class Smb1Packet;

typedef boost::shared_ptr<SmbFH> SmbFHPtr;

// Bit of SMBClient's options: path-based set-information requests are not
// usable on this server, setPathInfo goes through a handle.
const uint32_t SMBCLIENT_SET_THROUGH_HANDLE = 0x1;

class SMBClient : public SmbObject {
 public:
  // The UNC form: tree is "\\server\share" (forward slashes allowed).
  // service and credCache may be null. Nothing is connected here.
  SMBClient(const char* domain, const std::string& tree, const char* service, const char* credCache,
            void* kdcLocatorCallback, void* initCredsCallback, const boost::shared_ptr<void>& callbackData,
            void* prompter0, void* prompter1);
  // The server-and-share form.
  SMBClient(const char* domain, const std::string& server, const std::string& share, const char* service,
            const char* credCache, void* kdcLocatorCallback, void* initCredsCallback,
            const boost::shared_ptr<void>& callbackData, void* prompter0, void* prompter1);
  // disconnect, then the open-handle list is dropped (handles that only it
  // held are closed by their destructors).
  ~SMBClient() override;

  void pktExchange(NetBuf& request, NetBuf& reply, bool fragment) override;
  void send(NetBuf& request) override;
  void connect() override;
  // The tree's disconnect when the tree exists and is connected.
  void disconnect() override;
  // Only logs: the client keeps nothing the server gave.
  void abortConnect() override;

  // getTree, getPacket, openFile and closeFile are the client's hold on the
  // chain below it; a subclass may stand in for that chain.
  // The parent tree, created, registered with and connected on first use;
  // with connect, a tree that is not connected is connected again.
  virtual SmbTreePtr getTree(bool connect);
  void connectTree();
  // The connection's packet layer; never reconnects. No negotiated packet
  // layer: SMBClientException 9.
  virtual SmbPacketPtr getPacket();
  // Null when the connection does not speak SMB1.
  Smb1Packet* getSmb1Packet();
  // One exchange through the chain. A vorn::Base_Exception: without
  // recover, abortConnect and rethrow; with recover, getTree (true) and one
  // more exchange, whose failure goes to the caller.
  void doPktExchange(NetBuf& request, NetBuf& reply, bool recover);

  virtual SmbFHPtr openFile(const char* name, uint32_t disposition, uint32_t mode, uint32_t desiredAccess, uint32_t rootFID,
                    uint32_t createFlags, uint32_t createOptions, uint32_t shareAccess, uint32_t fileAttrs,
                    uint32_t impersonation);
  SmbFHPtr openPrintFile(const char* name);
  // Removes the handle from the open-handle list and closes it; an empty
  // handle does nothing.
  virtual void closeFile(const SmbFHPtr& fh);

  // A named-pipe exchange; the reply's cursor ends on the returned data.
  // maxReply 0 announces getMaxReadSize () cut to 16 bits.
  void transaction(const SmbFHPtr& fh, NetBuf& data, NetBuf& reply, uint16_t maxReply);
  // Writes the whole of data (and the buffers linked behind it) at offset,
  // in requests of at most getMaxWriteSize () bytes. A short write is
  // continued from where the server stopped; a write of 0 bytes throws
  // SMBClientException 3.
  void write(const SmbFHPtr& fh, uint32_t offset, NetBuf& data);
  // Reads up to size bytes at offset into data (behind what it holds),
  // stopping at the first short reply; the cursor ends at data's start.
  uint32_t read(const SmbFHPtr& fh, NetBuf& data, uint32_t offset, int64_t size);

  // One request and reply of a directory search (the first SMB2 request
  // opens the directory).
  void searchExchange(SmbSearchRecord& search, NetBuf& reply);

  void queryFileInfo(const SmbFHPtr& fh, FileInfo& info);
  void setFileInfo(const SmbFHPtr& fh, FileInfo& info);
  void queryPathInfo(const std::string& path, FileInfo& info);
  // A second failure with rc 14 or 124 is rethrown; the options bit stays.
  void setPathInfo(const std::string& path, FileInfo& info);
  void makeDirectory(const char* path);
  void removeDirectory(const char* path);
  void deleteFile(const char* path);
  // Over SMB2 an existing newName is not replaced.
  void renameFile(const char* oldName, const char* newName, uint16_t attributes);
  // Copies the stream into the remote file (superseded); convert turns
  // every 0x0A into 0x0D 0x0A. A local read error closes the handle and
  // throws SMBClientException 0 "Error reading local file".
  void putRemoteFile(const char* remoteName, FILE* src, bool convert);
  // Copies the remote file into the stream; convert drops every 0x0D. A
  // read of 0 bytes before the size throws SMBClientException 3.
  void getRemoteFile(const char* remoteName, FILE* dst, bool convert);
  std::string readLink(const char* path, uint32_t infoClass);
  void createLink(const char* path, const char* target, uint32_t infoClass);
  // SMB1 only; other dialects throw SMBException 12 before sending.
  void ntTransGetSecDesc(const SmbFHPtr& fh, uint32_t securityInformation, SecurityDescriptor& sd);
  void ntTransSetSecDesc(const SmbFHPtr& fh, SecurityDescriptor& sd);

  uint32_t getOptions() const { return m_options; }

 private:
  // Open the path, let op work on the handle, close it.
  template <typename Op>
  void throughHandle(const char* path, const uint32_t* values, Op op);

  Mutex m_clientMutex;
  std::list<SmbFHPtr> m_handles GUARDED_BY(m_clientMutex);
  uint32_t m_options = 0;
  SmbTreePtr m_tree;
};

typedef boost::shared_ptr<SMBClient> SMBClientPtr;

// The bytes of src with every 0x0A turned into 0x0D 0x0A.
std::string toCrlf(const uint8_t* src, size_t n);
// The runs of src between its 0x0D bytes, joined (every 0x0D dropped).
std::string fromCrlf(const uint8_t* src, size_t n);

// A cursor over the entries of one directory; the first request is sent by
// the constructor. The client must outlive the cursor.
class SMBSrchList {
 public:
  SMBSrchList(SMBClient* client, const std::string& directory, const std::string& pattern, uint16_t attributes,
              uint32_t infoClass);
  // Closes the SMB2 directory handle through the client.
  virtual ~SMBSrchList();
  SMBSrchList(const SMBSrchList&) = delete;
  SMBSrchList& operator=(const SMBSrchList&) = delete;

  // The next entry into info (of the search's class); false at the end.
  bool next(FileInfo& info);
  const SmbSearchRecord& record() const { return m_search; }
  uint16_t attributes() const { return m_attributes; }

 private:
  bool nextEntry();

  SMBClient* m_client;
  uint16_t m_attributes;
  SmbSearchRecord m_search;
  NetBuf m_reply;
  uint32_t m_curCount = 0;
  uint32_t m_consumed = 0;
};

}  // namespace vorn

#endif  // SMB_CLIENT_INCLUDE_SMBFILE_H_
