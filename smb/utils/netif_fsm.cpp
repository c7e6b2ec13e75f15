// The connection state machine of a NetIF: connect, send, receive, reset and
// disconnect events run through one table of cells per state.
#include <sys/socket.h>

#include <cerrno>
#include <ctime>

#include "juvo/util/include/dnsutil.h"
#include "smb/utils/include/bsdsockets.h"

namespace vorn {

const FsmCell fsmMatrix[5][3] = {
    // disconnected            connected          down
    {&NetIF::fsmNothing, &NetIF::fsmClose, &NetIF::fsmCloseFromDown},          // disconnect
    {&NetIF::fsmConnect, &NetIF::fsmNothing, &NetIF::fsmRetry},                // connect
    {&NetIF::fsmNothing, &NetIF::fsmClose, &NetIF::fsmClose},                  // reset
    {&NetIF::fsmConnectThenSend, &NetIF::fsmSend, &NetIF::fsmCloseFromDown},   // send
    {&NetIF::fsmCloseFromDown, &NetIF::fsmRecv, &NetIF::fsmCloseFromDown},     // receive
};

void NetIF::markDown() {
  m_state = FSM_DOWN;
  m_stateTime = static_cast<int32_t>(::time(nullptr) + FSM_RETRY_SECONDS);
}

int NetIF::fsmNothing(void*) { return FSM_DONE; }

int NetIF::fsmConnect(void* argument) {
  const NetAddr address = argument ? *static_cast<NetAddr*>(argument) : getNetAddr();
  connect(address, SOCK_STREAM);
  m_state = FSM_CONNECTED;
  return FSM_DONE;
}

// A send on a disconnected interface connects first and then sends the
// buffer in the connected state, so the caller's message is not lost.
int NetIF::fsmConnectThenSend(void*) {
  connect(getNetAddr(), SOCK_STREAM);
  m_state = FSM_CONNECTED;
  return FSM_AGAIN;
}

int NetIF::fsmClose(void*) {
  disconnect();
  m_state = FSM_DISCONNECTED;
  return FSM_DONE;
}

int NetIF::fsmCloseFromDown(void*) {
  disconnect();
  m_state = FSM_DISCONNECTED;
  return FSM_CLOSED_DOWN;
}

// The interface stays down until its retry time has come.
int NetIF::fsmRetry(void*) {
  if (::time(nullptr) < m_stateTime) return FSM_STILL_DOWN;
  m_state = FSM_DISCONNECTED;
  return FSM_AGAIN;
}

int NetIF::fsmSend(void* argument) {
  sendNetBuf(*static_cast<NetBuf*>(argument));
  return FSM_DONE;
}

int NetIF::fsmRecv(void* argument) {
  recvNetBuf(*static_cast<NetBuf*>(argument));
  return FSM_DONE;
}

void NetIF::fsm(int event, void* argument) {
  if (event < 0 || event > FSM_EV_RECV) VORN_THROW(NetIFException, -1, "NetIF::fsm() failure: event=%d state=%d", event, m_state);
  try {
    int result = FSM_AGAIN;
    int ranIn = m_state;
    while (result == FSM_AGAIN) {
      ranIn = m_state;
      const int column = ranIn >= FSM_DISCONNECTED && ranIn <= FSM_DOWN ? ranIn : FSM_DOWN;
      const FsmCell cell = fsmMatrix[event][column];
      result = (this->*cell)(argument);
    }
    if (result != FSM_DONE)
      VORN_THROW(NetIFException, result, "NetIF::fsm() failure: event=%d state=%d", event, ranIn);
  } catch (const IOException&) {
    if (errno == ECONNRESET)
      m_state = FSM_DISCONNECTED;
    else
      markDown();
    throw;
  } catch (const Base_Exception&) {
    markDown();
    throw;
  }
}

}  // namespace vorn
