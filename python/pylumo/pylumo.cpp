// The Python module pylumo: sessions to the agent daemon for administrative
// scripts (user lookup, cache flush, object refresh, agent information).
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <string>

#include "juvo/base/include/osutil.h"
#include "juvo/lumo/dsobjecttype.h"
#include "juvo/lumo/names.h"
#include "juvo/util/include/dn.h"
#include "juvo/util/include/osport.h"
#include "juvo/util/include/properties.h"
#include "juvo/util/include/setting.h"
#include "juvo/util/include/sid.h"
#include "lib/client_common/include/client_context.h"
#include "tests/standins/liblumo/include/local_rpc_session.h"

namespace {

enum KelvardStatus {
  KELVARD_CONNECTED = 0,
  KELVARD_DISCONNECTED = 1,
  KELVARD_NOT_LISTENING = 2,
  KELVARD_NOT_RUNNING = 3,
  KELVARD_ERROR = 4,
  KELVARD_COMPOBJ_DELETED = 5,
  KELVARD_COMPOBJ_DISABLED = 6,
  KELVARD_UNKNOWN = 7
};

const char* KelvardStatusToString(int status) {
  switch (status) {
    case KELVARD_CONNECTED: return "connected";
    case KELVARD_DISCONNECTED:
    case KELVARD_COMPOBJ_DELETED:
    case KELVARD_COMPOBJ_DISABLED: return "disconnected";
    case KELVARD_NOT_LISTENING: return "starting";
    case KELVARD_NOT_RUNNING: return "down";
    default: return "<unavailable>";
  }
}

const char* kAgentLock = "/var/run/kelvard.lock";
const unsigned kRefreshOptions = 3;

vorn::LocalRpcSession* g_session = nullptr;

PyObject* noSession() {
  PyErr_SetString(PyExc_Exception, "no session yet");
  return nullptr;
}

// Probes the agent's lock file when the agent cannot be reached.
KelvardStatus lockProbe() {
  int holder = -1;
  int fd = ZavLock(kAgentLock, &holder);
  KelvardStatus status = KELVARD_UNKNOWN;
  if (fd >= 0 && holder == 0) {
    ZavUnlock(fd);
    status = KELVARD_NOT_RUNNING;
  } else if (fd >= 0 && holder > 0) {
    status = KELVARD_NOT_LISTENING;
  }
  if (fd >= 0) ::close(fd);
  return status;
}

KelvardStatus GetKelvardStatus(vorn::LocalRpcSession* session) {
  try {
    session->authenticateProcess();
    vorn::ADObject computer;
    try {
      vorn::SID sid(vorn::loadSetting(SETTING_HOSTSID, false, false));
      computer = session->ldapFetch("", sid.toDN(), nullptr, false);
    } catch (const vorn::IPCException&) {
      return KELVARD_DISCONNECTED;
    }
    if (computer.isNull() || computer.size() == 0) return KELVARD_COMPOBJ_DELETED;
    if (computer.attributeExists(AD_USER_ACCNT_CONTROL, true) && (computer[AD_USER_ACCNT_CONTROL].toInt() & 0x2))
      return KELVARD_COMPOBJ_DISABLED;
    return KELVARD_CONNECTED;
  } catch (const vorn::IPCException&) {
    return KELVARD_ERROR;
  } catch (const vorn::IOException&) {
    return lockProbe();
  } catch (...) {
    return KELVARD_ERROR;
  }
}

// A setting's text, or "" when the store cannot give it.
std::string setting(const char* name) {
  try {
    return vorn::loadSetting(name, false, false);
  } catch (...) {
    return "";
  }
}

std::string zoneText() {
  std::string schema = setting(SETTING_SCHEMA);
  if (schema == "NULL") return "NULL";
  if (schema == "NULL_AUTO") return "Auto Zone";
  try {
    return vorn::DN::canonicalFromDN(setting(SETTING_ZONE_REALNAME));
  } catch (...) {
    return "";
  }
}

// Sets key to a new text in dict; false with the Python error pending.
bool putText(PyObject* dict, const char* key, const std::string& value) {
  PyObject* v = PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), "replace");
  if (v == nullptr) return false;
  int rc = PyDict_SetItemString(dict, key, v);
  Py_DECREF(v);
  return rc == 0;
}

PyObject* buildPyDict(vorn::LumoUser& user) {
  PyObject* dict = PyDict_New();
  if (dict == nullptr) return nullptr;
  try {
    vorn::ADObject obj = user.getADObject();
    obj.deSerialize(false);
    for (vorn::ADObjectIterator it = obj.begin(); it != obj.end(); ++it) {
      PyObject* list = PyList_New(0);
      if (list == nullptr || PyDict_SetItemString(dict, it->first.c_str(), list) != 0) {
        Py_XDECREF(list);
        Py_DECREF(dict);
        return nullptr;
      }
      for (const std::string& value : it->second.getValues()) {
        PyObject* v = PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), "replace");
        if (v == nullptr || PyList_Append(list, v) != 0) {
          Py_XDECREF(v);
          Py_DECREF(list);
          Py_DECREF(dict);
          return nullptr;
        }
        Py_DECREF(v);
      }
      Py_DECREF(list);
    }
  } catch (const std::exception& e) {
    Py_DECREF(dict);
    PyErr_SetString(PyExc_Exception, e.what());
    return nullptr;
  }
  return dict;
}

PyObject* createSession(PyObject*, PyObject* args, PyObject* kwargs) {
  if (g_session != nullptr) {
    PyErr_SetString(PyExc_Exception, "session already exists");
    return nullptr;
  }
  int connectNow = 0, authProcess = 0;
  static const char* kwlist[] = {"connectNow", "authProcess", nullptr};
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|pp", const_cast<char**>(kwlist), &connectNow, &authProcess))
    return nullptr;
  try {
    std::string path = vorn::Props()->getProperty(vorn::PN::VORND_SOCKET, "/var/morvex/daemon");
    g_session = new vorn::LocalRpcSession(path, connectNow != 0, authProcess != 0);
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_Exception, e.what());
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyObject* closeSession(PyObject*, PyObject*) {
  delete g_session;
  g_session = nullptr;
  Py_RETURN_NONE;
}

PyObject* flushCache(PyObject*, PyObject* args, PyObject* kwargs) {
  if (g_session == nullptr) return noSession();
  int op = 0;
  static const char* kwlist[] = {"op", nullptr};
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "i", const_cast<char**>(kwlist), &op)) return nullptr;
  int rc = -1;
  try {
    rc = g_session->flushCache(op | vorn::FLUSH_QZCACHE_IF_DISCONNECTED | vorn::FLUSH_FORCE);
  } catch (...) {
    rc = -1;
  }
  if (rc == 0) Py_RETURN_TRUE;
  Py_RETURN_FALSE;
}

PyObject* getUser(PyObject*, PyObject* args, PyObject*) {
  if (g_session == nullptr) return noSession();
  PyObject* user = nullptr;
  int flags = vorn::UNIX_ONLY;
  if (!PyArg_ParseTuple(args, "O|i", &user, &flags)) return nullptr;
  std::shared_ptr<vorn::LumoUser> found;
  try {
    if (PyLong_Check(user)) {
      long uid = PyLong_AsLong(user);
      if (uid == -1 && PyErr_Occurred()) return nullptr;
      found = g_session->getUser(static_cast<uid_t>(uid), flags);
    } else if (PyUnicode_Check(user)) {
      PyObject* bytes = PyUnicode_AsEncodedString(user, "UTF-8", "strict");
      if (bytes == nullptr) return nullptr;
      std::string name(PyBytes_AsString(bytes));
      Py_DECREF(bytes);
      found = g_session->getUser(name, flags);
    } else {
      // Only a text encodes as UTF-8: anything else is the caller's error,
      // never "no such user".
      PyErr_Format(PyExc_TypeError, "getUser() argument 1 must be int or str, not %.200s", Py_TYPE(user)->tp_name);
      return nullptr;
    }
  } catch (...) {
    Py_RETURN_NONE;
  }
  if (!found) Py_RETURN_NONE;
  return buildPyDict(*found);
}

PyObject* sarvil(PyObject*, PyObject*) {
  if (g_session == nullptr) return noSession();
  PyObject* dict = PyDict_New();
  if (dict == nullptr) return nullptr;
  std::string dc;
  try {
    dc = g_session->getCurrentDC();
  } catch (...) {
    dc = "";
  }
  bool ok = putText(dict, "Morvex mode", KelvardStatusToString(GetKelvardStatus(g_session))) &&
            putText(dict, "Local host name", shortLocalHostName()) &&
            putText(dict, "Joined to domain", setting(SETTING_DOMAIN_NAME)) &&
            putText(dict, "Joined as", setting(SETTING_HOST_NAME)) &&
            putText(dict, "Pre-win2K name", setting(SETTING_PREW2K_HOST_NAME)) && putText(dict, "Current DC", dc) &&
            putText(dict, "Preferred site", setting(SETTING_MACHINE_SITE)) && putText(dict, "Zone", zoneText());
  if (!ok) {
    Py_DECREF(dict);
    return nullptr;
  }
  return dict;
}

PyObject* refreshObject(PyObject*, PyObject* args, PyObject* kwargs) {
  int type = 0;
  const char* name = nullptr;
  static const char* kwlist[] = {"type", "name", nullptr};
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "is", const_cast<char**>(kwlist), &type, &name)) return nullptr;
  ClientContext ctxt;
  InitClientContext(&ctxt, nullptr, nullptr, "pylumo2", "file /var/log/olvanti_client.log", "pylumo2", "info");
  StartLumo2Logging(&ctxt);
  if (!OpenLUMO2Session(&ctxt)) {
    FreeClientContext(&ctxt);
    PyErr_SetString(PyExc_Exception, "failed to open LUMO2 session");
    return nullptr;
  }
  int status = 0;
  char** set = nullptr;
  int ok = SendZoneRefreshObject(&ctxt, type, name, kRefreshOptions, &status, &set);
  FreeStringSet(set);
  FreeClientContext(&ctxt);
  if (ok) Py_RETURN_TRUE;
  Py_RETURN_FALSE;
}

PyMethodDef kMethods[] = {
    {"createSession", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(createSession)),
     METH_VARARGS | METH_KEYWORDS, "create lumo session"},
    {"closeSession", closeSession, METH_VARARGS, "close lumo session"},
    {"sarvil", sarvil, METH_VARARGS, "sarvil"},
    {"getUser", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(getUser)),
     METH_VARARGS | METH_KEYWORDS, "getUser"},
    {"flushCache", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(flushCache)),
     METH_VARARGS | METH_KEYWORDS, "flushCache"},
    {"refreshObject", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(refreshObject)),
     METH_VARARGS | METH_KEYWORDS, "refreshObject"},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "pylumo", "A py lumo module", -1, kMethods,
                       nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit_pylumo(void) {
  PyObject* m = PyModule_Create(&kModule);
  if (m == nullptr) return nullptr;
  const struct {
    const char* name;
    long value;
  } constants[] = {{"UNIX_ONLY", vorn::UNIX_ONLY},
                   {"CHECK_AD_FIRST", vorn::CHECK_AD_FIRST},
                   {"GROUP_MEMBERSHIP", vorn::GROUP_MEMBERSHIP},
                   {"EXPIRED_GRP_MEMBERS", vorn::EXPIRED_GRP_MEMBERS},
                   {"FLUSH_OBJ_CACHE", vorn::FLUSH_OBJ_CACHE},
                   {"FLUSH_DNS_CACHE", vorn::FLUSH_DNS_CACHE},
                   {"FLUSH_AUTH_STORE", vorn::FLUSH_AUTH_STORE},
                   {"EXPIRE_OBJ_CACHE", vorn::FLUSH_EXPIRE_OBJ_CACHE},
                   {"FLUSH_TRUSTS", vorn::FLUSH_TRUSTS_CACHE},
                   {"FLUSH_BINDINGS", vorn::FLUSH_REFRESH_BINDING},
                   {"FLUSH_CONNECTORS", vorn::FLUSH_REFRESH_CONNECTORS},
                   {"UserType", DSObjectType_User},
                   {"GroupType", DSObjectType_Group}};
  for (const auto& c : constants) {
    if (PyModule_AddIntConstant(m, c.name, c.value) != 0) {
      Py_DECREF(m);
      return nullptr;
    }
  }
  return m;
}
