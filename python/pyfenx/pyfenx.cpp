// pyfenx: the Python module over the directory agent's client API library.
// Each method converts its arguments, makes one library call, turns the
// answer into Python objects and releases what the library handed out; a
// failing code becomes an exception whose text is the library's text for it.
// A session travels through Python as the integer of its handle; the module
// keeps the handles it opened, so that an integer it did not hand out, or one
// already closed, raises ValueError instead of reaching the library.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <fenx.h>

#include <cstring>
#include <set>
#include <tuple>

namespace {

const int API_MAJOR = 1;
const int API_MINOR = 21;

zavSession_t toSession(long value) { return reinterpret_cast<zavSession_t>(value); }

// The handles of the sessions opened through this module and not yet closed
// (the methods run under the interpreter lock).
std::set<long>& openSessions() {
  static std::set<long> sessions;
  return sessions;
}

// True for a session of openSessions(); else false with ValueError set.
bool isOpenSession(long value) {
  if (openSessions().count(value) != 0) return true;
  PyErr_Format(PyExc_ValueError, "%ld is not an open session of pyfenx: never opened, or closed", value);
  return false;
}

PyObject* fromSession(zavSession_t session) {
  const long value = reinterpret_cast<long>(session);
  PyObject* result = PyLong_FromLong(value);
  if (result != nullptr) openSessions().insert(value);
  return result;
}

// Raises the exception class with the text of the code; answers null.
PyObject* raiseCode(PyObject* type, zavCode code) {
  PyErr_SetString(type, zavGetZavCodeStr(code));
  return nullptr;
}

// A library text as str (UTF-8); the text is released.
PyObject* takeString(char* text) {
  PyObject* result = PyUnicode_FromString(text != nullptr ? text : "");
  zavFreeString(text);
  return result;
}

// A static library text decoded as ASCII, dropping other bytes.
PyObject* asciiText(const char* text) {
  if (text == nullptr) text = "";
  return PyUnicode_DecodeASCII(text, static_cast<Py_ssize_t>(std::strlen(text)), "ignore");
}

// The object as a dict of attribute name to list of values (str); None for a
// null object. The object is released.
PyObject* PyObject_FromZavObject(zavSession_t session, zavObject_t object) {
  if (object == nullptr) Py_RETURN_NONE;
  PyObject* dict = PyDict_New();
  char* name = nullptr;
  size_t count = 0;
  for (zavCode code = zavGetFirstAttribute(session, object, &name, &count); code == ZAV_CODE_SUCCESS;
       code = zavGetNextAttribute(session, object, &name, &count)) {
    PyObject* values = PyList_New(0);
    if (dict != nullptr && values != nullptr) PyDict_SetItemString(dict, name, values);
    char** list = nullptr;
    size_t listCount = 0;
    if (zavGetAttributeList(session, object, name, &list, &listCount) == ZAV_CODE_SUCCESS && list != nullptr) {
      for (size_t i = 0; i < listCount && values != nullptr; ++i) {
        PyObject* value = PyUnicode_FromString(list[i] != nullptr ? list[i] : "");
        if (value != nullptr) PyList_Append(values, value);
        Py_XDECREF(value);
      }
      zavFreeStringList(list, listCount);
    }
    Py_XDECREF(values);
    zavFreeString(name);
    name = nullptr;
  }
  zavFreeObject(object);
  return dict;
}

// The objects of the list as a list of object dicts; None for a null list.
PyObject* PyObject_FromZavObjectList(zavSession_t session, zavObjectList_t list) {
  if (list == nullptr) Py_RETURN_NONE;
  PyObject* result = PyList_New(0);
  zavObject_t object = nullptr;
  while (zavObjectListNext(session, list, &object) == ZAV_CODE_SUCCESS) {
    PyObject* dict = PyObject_FromZavObject(session, object);
    if (result != nullptr && dict != nullptr) PyList_Append(result, dict);
    Py_XDECREF(dict);
    object = nullptr;
  }
  return result;
}

// The texts of the set as a list of str; None for a null set. The set is released.
PyObject* PyObject_FromZavStringSet(zavStringSet* set) {
  if (set == nullptr) Py_RETURN_NONE;
  PyObject* result = PyList_New(0);
  for (size_t i = 0; i < set->count && result != nullptr; ++i) {
    PyObject* text = PyUnicode_FromString(set->vals[i] != nullptr ? set->vals[i] : "");
    if (text != nullptr) PyList_Append(result, text);
    Py_XDECREF(text);
  }
  zavFreeStringSet(set);
  return result;
}

// A dict of the first pair of the set only; None for a null set. The set is released.
PyObject* PyObject_FromZavKeyValueSet(zavKeyValueSet_t set) {
  if (set == nullptr) Py_RETURN_NONE;
  PyObject* result = PyDict_New();
  if (result != nullptr && set->count > 0) {
    PyObject* value = PyUnicode_FromString(set->pairs[0].value != nullptr ? set->pairs[0].value : "");
    if (value != nullptr) PyDict_SetItemString(result, set->pairs[0].key != nullptr ? set->pairs[0].key : "", value);
    Py_XDECREF(value);
  }
  zavFreeKeyValueSet(set);
  return result;
}

// An object lookup's answer: the object dict, or the LookupError of the code.
PyObject* objectResult(zavSession_t session, zavCode code, zavObject_t object) {
  if (code != ZAV_CODE_SUCCESS) return raiseCode(PyExc_LookupError, code);
  return PyObject_FromZavObject(session, object);
}

PyObject* py_zavGetMajorVersion(PyObject*, PyObject*) { return PyLong_FromLong(zavGetMajorVersion()); }

PyObject* py_zavGetMinorVersion(PyObject*, PyObject*) { return PyLong_FromLong(zavGetMinorVersion()); }

PyObject* py_zavShutdown(PyObject*, PyObject*) {
  zavShutdown();
  Py_RETURN_NONE;
}

PyObject* py_zavGetZavCodeStr(PyObject*, PyObject* args) {
  int code;
  if (!PyArg_ParseTuple(args, "i", &code)) return nullptr;
  return asciiText(zavGetZavCodeStr(code));
}

PyObject* py_zavGetErrSystemStr(PyObject*, PyObject* args) {
  int subsystem;
  if (!PyArg_ParseTuple(args, "i", &subsystem)) return nullptr;
  return asciiText(zavGetErrSystemStr(subsystem));
}

PyObject* openSession(int major, int minor) {
  zavSession_t session = nullptr;
  zavCode code = zavSessionOpen(major, minor, &session);
  if (code != ZAV_CODE_SUCCESS) return raiseCode(PyExc_ConnectionError, code);
  PyObject* result = fromSession(session);
  if (result == nullptr) zavSessionClose(session);
  return result;
}

PyObject* py_zavOpenSession(PyObject*, PyObject*) { return openSession(API_MAJOR, API_MINOR); }

PyObject* py_zavSessionOpen(PyObject*, PyObject* args) {
  int major, minor;
  if (!PyArg_ParseTuple(args, "ii", &major, &minor)) return nullptr;
  return openSession(major, minor);
}

// The PyArg_ParseTuple format character of each argument type the methods take.
template <typename T>
struct ArgFormat;
template <>
struct ArgFormat<int> {
  static constexpr char code = 'i';
};
template <>
struct ArgFormat<unsigned int> {
  static constexpr char code = 'I';
};
template <>
struct ArgFormat<const char*> {
  static constexpr char code = 's';
};

// The argument handling of every method on a session: parses args as the
// session handle ("l") followed by In... and answers call(session, in...);
// null with Python's exception set when the arguments do not fit or the
// handle is no open session of the module.
template <typename... In, typename Call>
PyObject* onSession(PyObject* args, Call call) {
  static constexpr char format[] = {'l', ArgFormat<In>::code..., '\0'};
  long session = 0;
  std::tuple<In...> in{};
  if (!std::apply([&](In&... a) { return PyArg_ParseTuple(args, format, &session, &a...) != 0; }, in))
    return nullptr;
  if (!isOpenSession(session)) return nullptr;
  return std::apply([&](In... a) { return call(toSession(session), a...); }, in);
}

// A call that answers an int, handed back as it is.
template <typename... In>
PyObject* intAnswer(PyObject* args, int (*fn)(zavSession_t, In...)) {
  return onSession<In...>(args, [fn](zavSession_t s, In... in) { return PyLong_FromLong(fn(s, in...)); });
}

// A call that only succeeds or fails: None, or the exception type's error of the code.
template <typename... In>
PyObject* noneOrRaise(PyObject* args, PyObject* type, zavCode (*fn)(zavSession_t, In...)) {
  return onSession<In...>(args, [type, fn](zavSession_t s, In... in) -> PyObject* {
    zavCode code = fn(s, in...);
    if (code != ZAV_CODE_SUCCESS) return raiseCode(type, code);
    Py_RETURN_NONE;
  });
}

// A call fn(session, In..., Out*) that hands out one Out through its last
// argument: convert(session, out), or the LookupError of the code.
template <typename Out, typename... In, typename Fn, typename Convert>
PyObject* lookupAnswer(PyObject* args, Fn fn, Out initial, Convert convert) {
  return onSession<In...>(args, [fn, initial, convert](zavSession_t s, In... in) -> PyObject* {
    Out out = initial;
    zavCode code = fn(s, in..., &out);
    if (code != ZAV_CODE_SUCCESS) return raiseCode(PyExc_LookupError, code);
    return convert(s, out);
  });
}

// An object lookup fn(session, In..., zavObject_t*): the object dict, or the
// LookupError of the code.
template <typename... In, typename Fn>
PyObject* lookupObject(PyObject* args, Fn fn) {
  return onSession<In...>(args, [fn](zavSession_t s, In... in) {
    zavObject_t object = nullptr;
    zavCode code = fn(s, in..., &object);
    return objectResult(s, code, object);
  });
}

// A trusted forest or domain list: a list of object dicts.
PyObject* objectListAnswer(PyObject* args, zavCode (*fn)(zavSession_t, unsigned int, zavObjectList_t*)) {
  return lookupAnswer<zavObjectList_t, unsigned int>(
      args, fn, nullptr, [](zavSession_t s, zavObjectList_t list) { return PyObject_FromZavObjectList(s, list); });
}

PyObject* py_zavSessionClose(PyObject*, PyObject* args) {
  return onSession<>(args, [](zavSession_t s) {
    openSessions().erase(reinterpret_cast<long>(s));
    zavSessionClose(s);
    Py_RETURN_NONE;
  });
}

PyObject* py_zavSetOption(PyObject*, PyObject* args) {
  return onSession<int, int>(args, [](zavSession_t s, int option, int value) -> PyObject* {
    zavCode code = zavSetOption(s, option, &value, sizeof value);
    if (code != ZAV_CODE_SUCCESS) return raiseCode(PyExc_ValueError, code);
    Py_RETURN_NONE;
  });
}

PyObject* py_zavGetOption(PyObject*, PyObject* args) {
  return onSession<int>(args, [](zavSession_t s, int option) -> PyObject* {
    const void* value = nullptr;
    size_t size = 0;
    zavCode code = zavGetOption(s, option, &value, &size);
    if (code != ZAV_CODE_SUCCESS) return raiseCode(PyExc_NameError, code);
    // The int is read only where the library handed out room for one.
    if (value == nullptr || size < sizeof(int)) {
      PyErr_SetString(PyExc_ValueError, "the option's value is not an int");
      return nullptr;
    }
    int result;
    std::memcpy(&result, value, sizeof result);
    return PyLong_FromLong(result);
  });
}

PyObject* py_zavSetSessionID(PyObject*, PyObject* args) {
  return noneOrRaise<const char*>(args, PyExc_NameError, zavSetSessionID);
}

PyObject* py_zavIsSessionConnected(PyObject*, PyObject* args) { return intAnswer<>(args, zavIsSessionConnected); }

PyObject* py_zavGetSessionCode(PyObject*, PyObject* args) { return intAnswer<>(args, zavGetSessionCode); }

PyObject* py_zavLookupObjectByUnixId(PyObject*, PyObject* args) {
  return lookupObject<int, int>(args, zavLookupObjectByUnixId);
}

PyObject* py_zavLookupObjectByName(PyObject*, PyObject* args) {
  return lookupObject<const char*, const char*>(args, zavLookupObjectByName);
}

PyObject* py_zavLookupObjectBySamUpnName(PyObject*, PyObject* args) {
  return lookupObject<const char*, const char*, const char*>(args, zavLookupObjectBySamUpnName);
}

PyObject* py_zavLookupObjectByGuid(PyObject*, PyObject* args) {
  return lookupObject<const char*>(args, zavLookupObjectByGuid);
}

PyObject* py_zavLookupObjectBySid(PyObject*, PyObject* args) {
  return lookupObject<const char*>(args, zavLookupObjectBySid);
}

PyObject* py_zavGetDomainRids(PyObject*, PyObject* args) {
  return lookupAnswer<zavKeyValueSet_t>(args, zavGetDomainRids, nullptr, [](zavSession_t, zavKeyValueSet_t set) {
    return PyObject_FromZavKeyValueSet(set);
  });
}

PyObject* py_zavNetworkChange(PyObject*, PyObject* args) {
  return noneOrRaise<>(args, PyExc_RuntimeError, zavNetworkChange);
}

PyObject* py_zavPing(PyObject*, PyObject* args) { return intAnswer<>(args, zavPing); }

PyObject* py_zavGetKerberosName(PyObject*, PyObject* args) {
  return lookupAnswer<char*, const char*, int>(args, zavGetKerberosName, nullptr,
                                               [](zavSession_t, char* principal) { return takeString(principal); });
}

PyObject* py_zavAuthValidateAccount(PyObject*, PyObject* args) {
  return intAnswer<const char*, unsigned int>(args, zavAuthValidateAccount);
}

PyObject* py_zavAuthValidatePlainTextUserNonZAV(PyObject*, PyObject* args) {
  return intAnswer<const char*, const char*>(args, zavAuthValidatePlainTextUserNonZAV);
}

PyObject* py_zavAuthValidatePlainTextUser(PyObject*, PyObject* args) {
  return onSession<const char*, const char*>(args, [](zavSession_t s, const char* name, const char* password) {
    return PyLong_FromLong(zavAuthValidatePlainTextUser(s, name, password, nullptr));
  });
}

PyObject* py_zavAuthValidateKerberosUser(PyObject*, PyObject* args) {
  return onSession<const char*, unsigned int, const char*>(
      args, [](zavSession_t s, const char* token, unsigned int length, const char* service) -> PyObject* {
        // The library reads length bytes of the token: never more than it has.
        if (length > std::strlen(token)) {
          PyErr_SetString(PyExc_ValueError, "token length exceeds the token");
          return nullptr;
        }
        return PyLong_FromLong(zavAuthValidateKerberosUser(s, token, length, service, nullptr));
      });
}

PyObject* py_zavDomainFromDN(PyObject*, PyObject* args) {
  const char* dn;
  if (!PyArg_ParseTuple(args, "s", &dn)) return nullptr;
  char* domain = nullptr;
  zavCode code = zavDomainFromDN(dn, &domain);
  if (code != ZAV_CODE_SUCCESS) return raiseCode(PyExc_LookupError, code);
  return takeString(domain);
}

// Stores value under key in dict (a null value is skipped).
void setItem(PyObject* dict, const char* key, PyObject* value) {
  if (dict != nullptr && value != nullptr) PyDict_SetItemString(dict, key, value);
  Py_XDECREF(value);
}

PyObject* py_zavSystemHealthInfo(PyObject*, PyObject* args) {
  return onSession<int>(args, [](zavSession_t s, int refresh) {
    int healthCode = 0, errorSystem = 0, errorSystemCode = 0;
    char* message = nullptr;
    zavCode code = zavSystemHealthInfo(s, refresh, &healthCode, &errorSystem, &errorSystemCode, &message);
    PyObject* dict = PyDict_New();
    setItem(dict, "return_code", PyLong_FromLong(code));
    setItem(dict, "health_code", PyLong_FromLong(healthCode));
    setItem(dict, "error_system", PyLong_FromLong(errorSystem));
    setItem(dict, "error_system_code", PyLong_FromLong(errorSystemCode));
    if (message != nullptr) setItem(dict, "error_message", takeString(message));
    return dict;
  });
}

PyObject* py_zavGetForestList(PyObject*, PyObject* args) { return objectListAnswer(args, zavGetForestList); }

PyObject* py_zavGetDomainList(PyObject*, PyObject* args) { return objectListAnswer(args, zavGetDomainList); }

PyObject* py_zavGetDCInfo(PyObject*, PyObject* args) { return lookupObject<const char*>(args, zavGetDCInfo); }

PyObject* py_zavGetDomainControllers(PyObject*, PyObject* args) {
  return lookupAnswer<zavStringSet*, const char*, unsigned int>(
      args, zavGetDomainControllers, nullptr,
      [](zavSession_t, zavStringSet* set) { return PyObject_FromZavStringSet(set); });
}

PyObject* py_zavGetAuditLevel(PyObject*, PyObject* args) {
  return lookupAnswer<int, const char*>(args, zavGetAuditLevel, static_cast<int>(ZAV_AUDITLEVEL_NOTSET),
                                        [](zavSession_t, int level) { return PyLong_FromLong(level); });
}

PyMethodDef g_methods[] = {
    {"GetMajorVersion", py_zavGetMajorVersion, METH_VARARGS, "Return the FENX library's major version number."},
    {"GetMinorVersion", py_zavGetMinorVersion, METH_VARARGS, "Return the FENX library's minor version number."},
    {"Shutdown", py_zavShutdown, METH_VARARGS,
     "Do housekeeping in preparaton for exiting a program that is using the FENX library."},
    {"GetZavCodeStr", py_zavGetZavCodeStr, METH_VARARGS, "Return a string associated with a zavCode."},
    {"GetErrSystemStr", py_zavGetErrSystemStr, METH_VARARGS, "Return a string that names a subsystem."},
    {"OpenSession", py_zavOpenSession, METH_VARARGS, "Create a session with the Virelant daemon."},
    {"SessionOpen", py_zavSessionOpen, METH_VARARGS, "Create a session with the Virelant daemon."},
    {"SessionClose", py_zavSessionClose, METH_VARARGS,
     "Disconnect from the daemon and free all resources associated with the session."},
    {"SetOption", py_zavSetOption, METH_VARARGS, "Set an option."},
    {"GetOption", py_zavGetOption, METH_VARARGS, "Get an option's current setting."},
    {"SetSessionID", py_zavSetSessionID, METH_VARARGS, "Set a session-specific ID string."},
    {"IsSessionConnected", py_zavIsSessionConnected, METH_VARARGS, "Check whether a session is connected to the server."},
    {"GetSessionCode", py_zavGetSessionCode, METH_VARARGS, "Get the zavCode from the last session transaction."},
    {"LookupObjectByUnixId", py_zavLookupObjectByUnixId, METH_VARARGS, "Look up a user or group by Unix ID."},
    {"LookupObjectByName", py_zavLookupObjectByName, METH_VARARGS, "Look up a user or group by name."},
    {"LookupObjectBySamUpnName", py_zavLookupObjectBySamUpnName, METH_VARARGS,
     "Look up a user or group by sAMAccountName or userPrincipleName."},
    {"LookupObjectByGuid", py_zavLookupObjectByGuid, METH_VARARGS, "Look up a user or group by GUID."},
    {"LookupObjectBySid", py_zavLookupObjectBySid, METH_VARARGS, "Look up a user or group by SID."},
    {"GetDomainRids", py_zavGetDomainRids, METH_VARARGS,
     "Get the domain map of all of the accessible domains with their coresponding RID information."},
    {"NetworkChange", py_zavNetworkChange, METH_VARARGS, "Notify kelvard that there was a network change on the system."},
    {"Ping", py_zavPing, METH_VARARGS, "Test connection to kelvard."},
    {"GetKerberosName", py_zavGetKerberosName, METH_VARARGS, "Get the kerberos principal name of a user."},
    {"AuthValidateAccount", py_zavAuthValidateAccount, METH_VARARGS,
     "Check a user account to see if any logon restrictions currently apply."},
    {"AuthValidatePlainTextUserNonZAV", py_zavAuthValidatePlainTextUserNonZAV, METH_VARARGS,
     " Validate a non-ZAV managed user by kelvard."},
    {"AuthValidatePlainTextUser", py_zavAuthValidatePlainTextUser, METH_VARARGS,
     "Validate a user and password using Kerberos."},
    {"AuthValidateKerberosUser", py_zavAuthValidateKerberosUser, METH_VARARGS,
     "Pass-through validation of a user using Kerberos."},
    {"DomainFromDN", py_zavDomainFromDN, METH_VARARGS,
     "Return the AD Domain name from the distinguished name or canonical name in upper case."},
    {"SystemHealthInfo", py_zavSystemHealthInfo, METH_VARARGS, "Return information about Virelant's system health."},
    {"GetForestList", py_zavGetForestList, METH_VARARGS, "Get the trusted forest information list."},
    {"GetDomainList", py_zavGetDomainList, METH_VARARGS, "Get the trusted domain information."},
    {"GetDCInfo", py_zavGetDCInfo, METH_VARARGS, "Get Information about a specific DC"},
    {"GetDomainControllers", py_zavGetDomainControllers, METH_VARARGS,
     "Get a list of domain controllers for specific domain."},
    {"GetAuditLevel", py_zavGetAuditLevel, METH_VARARGS, "Get audit level of a user."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef g_module = {
    PyModuleDef_HEAD_INIT, "pyfenx", "A Python interface module to Olvanti Virelant", -1, g_methods,
    nullptr, nullptr, nullptr, nullptr,
};

// The module API version the module is created for.
const int MODULE_API_VERSION = 3;

}  // namespace

PyMODINIT_FUNC PyInit_pyfenx() {
  PyObject* module = PyModule_Create2(&g_module, MODULE_API_VERSION);
  if (module == nullptr) return nullptr;
  bool ok = true;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_TRUE", ZAV_TRUE) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_FALSE", ZAV_FALSE) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_SUCCESS", ZAV_CODE_SUCCESS) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_FAILURE", ZAV_CODE_FAILURE) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_NOMEM", ZAV_CODE_NOMEM) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_BAD_OPTION", ZAV_CODE_BAD_OPTION) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_BAD_PARAM", ZAV_CODE_BAD_PARAM) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_BAD_SESSION", ZAV_CODE_BAD_SESSION) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_LUMO_FAILED", ZAV_CODE_LUMO_FAILED) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_NO_MORE", ZAV_CODE_NO_MORE) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_NO_SUCH_ATTR", ZAV_CODE_NO_SUCH_ATTR) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_NO_SUCH_OBJECT", ZAV_CODE_NO_SUCH_OBJECT) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_SERVER_UNREACHABLE", ZAV_CODE_SERVER_UNREACHABLE) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_SEARCH_IN_PROGRESS", ZAV_CODE_SEARCH_IN_PROGRESS) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_BAD_VERSION", ZAV_CODE_BAD_VERSION) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_INVALID_USER", ZAV_CODE_INVALID_USER) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_INVALID_PASSWORD", ZAV_CODE_INVALID_PASSWORD) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_ACCOUNT_LOCKED", ZAV_CODE_ACCOUNT_LOCKED) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_PASSWORD_EXPIRED", ZAV_CODE_PASSWORD_EXPIRED) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_PASSWORD_POLICY_NOT_MATCHED", ZAV_CODE_PASSWORD_POLICY_NOT_MATCHED) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_PASSWORD_CHANGE_REJECTED", ZAV_CODE_PASSWORD_CHANGE_REJECTED) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_ACCOUNT_EXPIRED", ZAV_CODE_ACCOUNT_EXPIRED) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_ACCOUNT_DISABLED", ZAV_CODE_ACCOUNT_DISABLED) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_WORKSTATION_DENIED", ZAV_CODE_WORKSTATION_DENIED) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_PERMISSION", ZAV_CODE_PERMISSION) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_BAD_PACKET", ZAV_CODE_BAD_PACKET) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_BAD_DATA", ZAV_CODE_BAD_DATA) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_NOT_JOINED", ZAV_CODE_NOT_JOINED) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_VALUE_NOT_SET", ZAV_CODE_VALUE_NOT_SET) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_IO_ERROR", ZAV_CODE_IO_ERROR) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_SYS_ERROR", ZAV_CODE_SYS_ERROR) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_NO_SYS_ERROR_INFO", ZAV_CODE_NO_SYS_ERROR_INFO) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_WRONG_DATA_TYPE", ZAV_CODE_WRONG_DATA_TYPE) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_MULTI_VALUE", ZAV_CODE_MULTI_VALUE) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_NO_KELVARD", ZAV_CODE_NO_KELVARD) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_LOGON_FAILURE", ZAV_CODE_LOGON_FAILURE) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_NOT_GROUP_MEMBER", ZAV_CODE_NOT_GROUP_MEMBER) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_FOREIGN_DOMAIN", ZAV_CODE_FOREIGN_DOMAIN) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_NOT_FOUND", ZAV_CODE_NOT_FOUND) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_EXISTS", ZAV_CODE_EXISTS) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_TRUST_ERROR", ZAV_CODE_TRUST_ERROR) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_ACCOUNT_LOGON_HOURS", ZAV_CODE_ACCOUNT_LOGON_HOURS) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_ACCOUNT_WORKSTATION", ZAV_CODE_ACCOUNT_WORKSTATION) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_TRY_AGAIN", ZAV_TRY_AGAIN) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_NO_DNS", ZAV_CODE_NO_DNS) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_BAD_COMPUTER_OBJECT", ZAV_CODE_BAD_COMPUTER_OBJECT) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_ACCOUNT_RESTRICTION", ZAV_CODE_ACCOUNT_RESTRICTION) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_ALREADY_JOINED", ZAV_CODE_ALREADY_JOINED) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_CLIENT_DISCONNECTED", ZAV_CODE_CLIENT_DISCONNECTED) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_GROUP_POLICY_NOT_FOUND", ZAV_CODE_GROUP_POLICY_NOT_FOUND) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_INVALID_CONTAINER", ZAV_CODE_INVALID_CONTAINER) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_NAME_MATCHES_DC", ZAV_CODE_NAME_MATCHES_DC) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_NETWORK_ERROR", ZAV_CODE_NETWORK_ERROR) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_OUT_BOUND_TRUST", ZAV_CODE_OUT_BOUND_TRUST) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_PROCESS_AUTHENTICATION", ZAV_CODE_PROCESS_AUTHENTICATION) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_UNKNOWN", ZAV_CODE_UNKNOWN) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_ZONE_ACCESS_PERMISSION", ZAV_CODE_ZONE_ACCESS_PERMISSION) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_IN_ANOTHER_DOMAIN", ZAV_CODE_IN_ANOTHER_DOMAIN) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_FIPS_NONCOMPLIANT", ZAV_CODE_FIPS_NONCOMPLIANT) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_BLOCKED", ZAV_CODE_BLOCKED) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_REENTERED", ZAV_CODE_REENTERED) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_CODE_PASSWORD_DID_CHANGE", ZAV_CODE_PASSWORD_DID_CHANGE) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_ERR_SYS_NONE", ZAV_ERR_SYS_NONE) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_ERR_SYS_KERBEROS", ZAV_ERR_SYS_KERBEROS) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_ERR_SYS_LDAP", ZAV_ERR_SYS_LDAP) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_ERR_SYS_NTSTATUS", ZAV_ERR_SYS_NTSTATUS) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_ERR_SYS_BASE", ZAV_ERR_SYS_BASE) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_ERR_SYS_AZMAN", ZAV_ERR_SYS_AZMAN) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_ERR_SYS_DNS", ZAV_ERR_SYS_DNS) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_ERR_SYS_NETWORK", ZAV_ERR_SYS_NETWORK) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_ERR_SYS_GP", ZAV_ERR_SYS_GP) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_ERR_SYS_FIPS", ZAV_ERR_SYS_FIPS) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_ERR_SYS_EOL", ZAV_ERR_SYS_EOL) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_OPT_UNIX_ONLY", ZAV_OPT_UNIX_ONLY) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_OPT_CHECK_AD_FIRST", ZAV_OPT_CHECK_AD_FIRST) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_OPT_GROUP_MEMBERSHIP", ZAV_OPT_GROUP_MEMBERSHIP) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_OPT_UNIX_NAME", ZAV_OPT_UNIX_NAME) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_OPT_WINDOWS_NAME", ZAV_OPT_WINDOWS_NAME) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_OPT_APPLY_OVERRIDES", ZAV_OPT_APPLY_OVERRIDES) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_OPT_ZONE_SEARCH", ZAV_OPT_ZONE_SEARCH) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_OPT_AUTO_RECONNECT", ZAV_OPT_AUTO_RECONNECT) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_OPT_AUTH_VALIDATE_ACCOUNT", ZAV_OPT_AUTH_VALIDATE_ACCOUNT) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_OPT_CREATE_KRB5_CACHE", ZAV_OPT_CREATE_KRB5_CACHE) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_OPT_NO_CACHE", ZAV_OPT_NO_CACHE) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_OPT_REFRESH_MEMBERSHIP", ZAV_OPT_REFRESH_MEMBERSHIP) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_OPT_AUTH_VALIDATE_ACCT_PREFER_CACHE", ZAV_OPT_AUTH_VALIDATE_ACCT_PREFER_CACHE) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_OPT_LOCATE_ALL_SERVICES", ZAV_OPT_LOCATE_ALL_SERVICES) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_OBJTYPE_USER", ZAV_OBJTYPE_USER) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_OBJTYPE_GROUP", ZAV_OBJTYPE_GROUP) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_OBJTYPE_COMPUTER", ZAV_OBJTYPE_COMPUTER) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_GROUP_NAME_TYPE_UNIX", ZAV_GROUP_NAME_TYPE_UNIX) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_GROUP_NAME_TYPE_WINDOWS", ZAV_GROUP_NAME_TYPE_WINDOWS) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_GROUP_NAME_TYPE_ANY", ZAV_GROUP_NAME_TYPE_ANY) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_VALIDATE_ACCT_LOCKOUT", ZAV_VALIDATE_ACCT_LOCKOUT) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_VALIDATE_ACCT_DISABLED", ZAV_VALIDATE_ACCT_DISABLED) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_VALIDATE_ACCT_EXPIRED", ZAV_VALIDATE_ACCT_EXPIRED) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_VALIDATE_PASSWD_EXPIRED", ZAV_VALIDATE_PASSWD_EXPIRED) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_VALIDATE_WORKSTATIONS", ZAV_VALIDATE_WORKSTATIONS) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_VALIDATE_LOGON_HOURS", ZAV_VALIDATE_LOGON_HOURS) == 0;
  ok = ok && PyModule_AddIntConstant(module, "ZAV_VALIDATE_ALL", ZAV_VALIDATE_ALL) == 0;
  ok = ok && PyModule_AddIntConstant(module, "GETDC_FLAGS_GET_ALL", GETDC_FLAGS_GET_ALL) == 0;
  ok = ok && PyModule_AddIntConstant(module, "GETDC_FLAGS_WRITABLE", GETDC_FLAGS_WRITABLE) == 0;
  ok = ok && PyModule_AddIntConstant(module, "GETDC_FLAGS_NO_LIVE_TEST", GETDC_FLAGS_NO_LIVE_TEST) == 0;
  ok = ok && PyModule_AddIntConstant(module, "GETDC_FLAGS_DONT_READ_CACHE", GETDC_FLAGS_DONT_READ_CACHE) == 0;
  ok = ok && PyModule_AddIntConstant(module, "GETDC_FLAGS_IGNORE_VORU", GETDC_FLAGS_IGNORE_VORU) == 0;
  ok = ok && PyModule_AddIntConstant(module, "GETDC_FLAGS_DEEP_SWEEP", GETDC_FLAGS_DEEP_SWEEP) == 0;
  ok = ok && PyModule_AddIntConstant(module, "GETDC_FLAGS_SPEED_SORT", GETDC_FLAGS_SPEED_SORT) == 0;
  ok = ok && PyModule_AddIntConstant(module, "GETDC_FLAGS_ANY_SITE", GETDC_FLAGS_ANY_SITE) == 0;
  ok = ok && PyModule_AddStringConstant(module, "ZAV_AD_CATEGORY_GROUP", ZAV_AD_CATEGORY_GROUP) == 0;
  ok = ok && PyModule_AddStringConstant(module, "ZAV_AD_CATEGORY_USER", ZAV_AD_CATEGORY_USER) == 0;
  ok = ok && PyModule_AddStringConstant(module, "ZAV_AD_CATEGORY_COMPUTER", ZAV_AD_CATEGORY_COMPUTER) == 0;
  ok = ok && PyModule_AddStringConstant(module, "ZAV_AD_CATEGORY_CONTAINER", ZAV_AD_CATEGORY_CONTAINER) == 0;
  ok = ok && PyModule_AddStringConstant(module, "ZAV_AD_CATEGORY_ORGUNIT", ZAV_AD_CATEGORY_ORGUNIT) == 0;
  ok = ok && PyModule_AddStringConstant(module, "ZAV_AD_CATEGORY_SCP", ZAV_AD_CATEGORY_SCP) == 0;
  ok = ok && PyModule_AddStringConstant(module, "ZAV_AD_CATEGORY_CLASS_STORE", ZAV_AD_CATEGORY_CLASS_STORE) == 0;
  ok = ok && PyModule_AddStringConstant(module, "ZAV_AD_CATEGORY_FSP", ZAV_AD_CATEGORY_FSP) == 0;
  ok = ok && PyModule_AddStringConstant(module, "ZAV_AD_CATEGORY_ANY", ZAV_AD_CATEGORY_ANY) == 0;
  if (!ok) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
