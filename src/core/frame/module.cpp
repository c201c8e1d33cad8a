// The extension module `_taviro`: module objects with their routines and
// variables, built from the registered descriptor tables.
#define TAVIRO_FRAME_IMPORTS_NUMPY
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/frame/call.hpp"
#include "core/frame/convert.hpp"
#include "core/frame/registry.hpp"
#include "core/stop.hpp"

namespace taviro::frame {
namespace {

struct Member {
  std::string name;
  const Routine* routine = nullptr;
  const VariableDesc* variable = nullptr;
  PyObject* view = nullptr;  // 0-d view of a scalar, constant or character variable
};

struct ModuleData {
  std::string name;
  std::vector<Member> members;
  std::map<std::string, std::size_t> index;
};

std::vector<std::unique_ptr<Routine>>& routines() {
  static std::vector<std::unique_ptr<Routine>> r;
  return r;
}


// ---------------------------------------------------------------------------
// Variables.

int numpy_type_of(ElemKind k) {
  switch (k) {
    case ElemKind::Int32: return NPY_INT32;
    case ElemKind::Float64: return NPY_FLOAT64;
    case ElemKind::Complex128: return NPY_COMPLEX128;
    default: return NPY_STRING;
  }
}

Type frame_type_of(ElemKind k) {
  switch (k) {
    case ElemKind::Int32: return Type::I4;
    case ElemKind::Complex128: return Type::C16;
    case ElemKind::Char: return Type::S1;
    default: return Type::F8;
  }
}

PyObject* scalar_view(const VariableDesc& v) {
  const int flags = v.kind == VarKind::Constant ? NPY_ARRAY_CARRAY_RO : NPY_ARRAY_CARRAY;
  if (v.kind == VarKind::Character) {
    PyArray_Descr* d = PyArray_DescrNewFromType(NPY_STRING);
    if (!d) return nullptr;
    PyDataType_SET_ELSIZE(d, v.length);
    return PyArray_NewFromDescr(&PyArray_Type, d, 0, nullptr, nullptr, v.data, flags, nullptr);
  }
  return PyArray_New(&PyArray_Type, 0, nullptr, numpy_type_of(v.elem), nullptr, v.data, 0, flags, nullptr);
}

void release_block(PyObject* capsule) {
  delete static_cast<std::shared_ptr<unsigned char[]>*>(PyCapsule_GetPointer(capsule, "_taviro.storage"));
}

// A fresh column-major view of an allocated array; it holds a share of the
// storage, so it stays valid after the library reallocates or frees it.
PyObject* allocatable_view(AllocatableBase& a) {
  if (!a.allocated()) Py_RETURN_NONE;
  a.note_exposure();
  npy_intp dims[7];
  for (int k = 0; k < a.rank(); ++k) dims[k] = a.extents()[k];
  PyObject* arr = PyArray_New(&PyArray_Type, a.rank(), dims, numpy_type_of(a.kind()), nullptr, a.raw(), 0,
                              NPY_ARRAY_FARRAY, nullptr);
  if (!arr) return nullptr;
  auto* keep = new std::shared_ptr<unsigned char[]>(a.block());
  PyObject* owner = PyCapsule_New(keep, "_taviro.storage", release_block);
  if (!owner) {
    delete keep;
    Py_DECREF(arr);
    return nullptr;
  }
  if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(arr), owner) < 0) {
    Py_DECREF(arr);
    return nullptr;
  }
  return arr;
}

int assign_scalar(const VariableDesc& v, PyObject* value) {
  npy_intp dims[1] = {-1};
  PyArrayObject* arr = array_from_object(value, frame_type_of(v.elem), 1, dims, kArrayIn);
  if (!arr) return -1;
  int rc = 0;
  if (PyArray_SIZE(arr) != 1) {
    PyErr_Format(PyExc_ValueError, "0-th dimension must be fixed to 1 but got %lld\n",
                 static_cast<long long>(PyArray_SIZE(arr)));
    rc = -1;
  } else {
    std::memcpy(v.data, PyArray_DATA(arr), v.elem == ElemKind::Int32 ? 4 : 8);
  }
  Py_DECREF(arr);
  return rc;
}

int assign_character(const VariableDesc& v, PyObject* value) {
  npy_intp dims[1] = {v.length};
  PyArrayObject* arr = array_from_object(value, Type::S1, 1, dims, kArrayIn);
  if (!arr) return -1;
  std::memcpy(v.data, PyArray_DATA(arr), static_cast<std::size_t>(v.length));
  Py_DECREF(arr);
  return 0;
}

int assign_allocatable(const VariableDesc& v, PyObject* value) {
  AllocatableBase& a = *v.alloc;
  if (value == Py_None) {
    bool any_nonzero = false;
    for (int k = 0; k < a.rank(); ++k) any_nonzero |= a.extents()[k] != 0;
    if (a.allocated() && any_nonzero) a.deallocate();
    return 0;
  }
  npy_intp dims[7];
  for (int k = 0; k < 7; ++k) dims[k] = -1;
  PyArrayObject* arr = array_from_object(value, frame_type_of(a.kind()), a.rank(), dims, kArrayIn);
  if (!arr) return -1;
  // Extents come from the value; a value of lower rank gets trailing extents
  // of 1 (so an empty value frees the array).
  index_t ext[7];
  const int nd = PyArray_NDIM(arr);
  for (int k = 0; k < a.rank(); ++k) ext[k] = nd <= a.rank() ? (k < nd ? PyArray_DIM(arr, k) : 1) : dims[k];
  if (a.allocated()) {
    bool differs = false;
    for (int k = 0; k < a.rank(); ++k) differs |= a.extents()[k] != ext[k];
    if (differs) a.deallocate();
  }
  try {
    if (!a.allocated() && ext[0] >= 1) a.allocate(ext);
  } catch (const std::bad_alloc&) {
    Py_DECREF(arr);
    PyErr_NoMemory();
    return -1;
  }
  if (a.allocated()) {
    // Copy in column-major order whatever the layout of the converted value.
    PyObject* view = allocatable_view(a);
    int rc = view ? PyArray_CopyInto(reinterpret_cast<PyArrayObject*>(view), arr) : -1;
    if (rc < 0 && view && PyArray_SIZE(arr) == a.size()) {
      // Same size, other shape (trailing axes of length 1): copy the data.
      PyErr_Clear();
      PyArrayObject* flat = reinterpret_cast<PyArrayObject*>(PyArray_FromAny(
          reinterpret_cast<PyObject*>(arr), nullptr, 0, 0, NPY_ARRAY_FARRAY | NPY_ARRAY_ENSURECOPY, nullptr));
      if (flat) {
        std::memcpy(a.raw(), PyArray_DATA(flat), static_cast<std::size_t>(PyArray_NBYTES(flat)));
        Py_DECREF(flat);
        rc = 0;
      }
    }
    Py_XDECREF(view);
    Py_DECREF(arr);
    return rc;
  }
  Py_DECREF(arr);
  return 0;
}

int assign_variable(Member& m, PyObject* value) {
  const VariableDesc& v = *m.variable;
  if (!value) {
    PyErr_Format(PyExc_AttributeError, "module variable '%s' cannot be deleted", v.name);
    return -1;
  }
  switch (v.kind) {
    case VarKind::Constant:
      PyErr_Format(PyExc_AttributeError, "'%s' is a constant and cannot be changed", v.name);
      return -1;
    case VarKind::Scalar: return assign_scalar(v, value);
    case VarKind::Character: return assign_character(v, value);
    case VarKind::Allocatable: return assign_allocatable(v, value);
  }
  return -1;
}

std::string variable_doc(const VariableDesc& v) {
  char code = v.elem == ElemKind::Int32 ? 'i' : v.elem == ElemKind::Float64 ? 'd' : v.elem == ElemKind::Complex128 ? 'D' : 'S';
  std::string s = std::string(v.name) + " : '" + code + "'-";
  switch (v.kind) {
    case VarKind::Constant:
    case VarKind::Scalar: return s + "scalar";
    case VarKind::Character: return s + "array(" + std::to_string(v.length) + ")";
    case VarKind::Allocatable: {
      s += "array(";
      for (int k = 0; k < v.rank; ++k) {
        if (k) s += ",";
        s += v.alloc->allocated() ? std::to_string(v.alloc->extents()[k]) : std::string("-1");
      }
      s += ")";
      if (!v.alloc->allocated()) s += ", not allocated";
      return s;
    }
  }
  return s;
}

// ---------------------------------------------------------------------------
// Module objects.
//
// Each module object is the only instance of a type of its own (derived
// from `ModuleType`, named "moduleobject" like it), and its members sit in
// that type's dictionary: routines (method descriptors that ignore the
// object they are reached through), the views of fixed-size variables, and
// for an allocatable variable a descriptor that asks for the allocation
// state on every access.  The instance has no dictionary of its own, so the
// interpreter finds a member with one lookup in its type-attribute cache and
// specialises `module.routine(...)` calls as it does method calls.
// Assignment and deletion of members, the documentation text, dir(),
// vars() and repr() go through `ModuleType`; attributes that scripts set on
// a module object are kept in its type's dictionary.

struct ModuleObject {
  PyObject_HEAD
  ModuleData* data;
};

PyTypeObject ModuleType = {PyVarObject_HEAD_INIT(nullptr, 0)};

ModuleData* data_of(PyObject* o) {
  return PyObject_TypeCheck(o, &ModuleType) ? reinterpret_cast<ModuleObject*>(o)->data : nullptr;
}

// Descriptor of an allocatable variable in a module object's type.
struct VariableObject {
  PyObject_HEAD
  const VariableDesc* variable;
};

PyObject* variable_get(PyObject* self, PyObject*, PyObject*) {
  return allocatable_view(*reinterpret_cast<VariableObject*>(self)->variable->alloc);
}

PyTypeObject VariableType = {PyVarObject_HEAD_INIT(nullptr, 0)};

PyObject* module_get_doc(PyObject* o, void*) {
  ModuleData* md = data_of(o);
  if (!md) Py_RETURN_NONE;
  std::string doc;
  for (const Member& m : md->members) {
    doc += m.routine ? m.routine->doc : variable_doc(*m.variable);
    doc += "\n";
  }
  return PyUnicode_FromString(doc.c_str());
}

// vars(module): the members (and the attributes set by scripts), read-only.
PyObject* module_get_dict(PyObject* o, void*) { return PyDictProxy_New(Py_TYPE(o)->tp_dict); }

Member* find_member(ModuleData& md, PyObject* name) {
  if (!PyUnicode_Check(name)) return nullptr;
  const char* s = PyUnicode_AsUTF8(name);
  if (!s) {
    PyErr_Clear();
    return nullptr;
  }
  auto it = md.index.find(s);
  return it == md.index.end() ? nullptr : &md.members[it->second];
}

int module_setattro(PyObject* o, PyObject* name, PyObject* value) {
  ModuleData* md = data_of(o);
  if (!md) {
    PyErr_SetString(PyExc_TypeError, "not a module object");
    return -1;
  }
  if (Member* m = find_member(*md, name)) {
    if (m->routine) {
      PyErr_Format(PyExc_AttributeError, "over-writing routine '%s' of module '%s' is not allowed", m->name.c_str(),
                   md->name.c_str());
      return -1;
    }
    return assign_variable(*m, value);
  }
  return PyType_Type.tp_setattro(reinterpret_cast<PyObject*>(Py_TYPE(o)), name, value);
}

// Entries of a module object's type dictionary that belong to the type
// machinery rather than to the members or to attributes set by scripts.
bool internal_key(PyObject* key) {
  for (const char* k : {"__module__", "__slots__", "__doc__", "__qualname__"})
    if (PyUnicode_CompareWithASCIIString(key, k) == 0) return true;
  return false;
}

PyObject* module_dir(PyObject* o, PyObject*) {
  ModuleData* md = data_of(o);
  PyObject* list = PyList_New(0);
  if (!list || !md) return list;
  for (const Member& m : md->members) {
    PyObject* s = PyUnicode_FromString(m.name.c_str());
    if (!s || PyList_Append(list, s) < 0) {
      Py_XDECREF(s);
      Py_DECREF(list);
      return nullptr;
    }
    Py_DECREF(s);
  }
  PyObject *key, *val;
  Py_ssize_t pos = 0;
  while (PyDict_Next(Py_TYPE(o)->tp_dict, &pos, &key, &val)) {
    if (!PyUnicode_Check(key) || find_member(*md, key) || internal_key(key)) continue;
    if (PyList_Append(list, key) < 0) {
      Py_DECREF(list);
      return nullptr;
    }
  }
  return list;
}

PyObject* module_repr(PyObject* o) {
  ModuleData* md = data_of(o);
  return PyUnicode_FromFormat("<module object '%s' of _taviro>", md ? md->name.c_str() : "?");
}

PyGetSetDef module_getset[] = {
    {"__doc__", module_get_doc, nullptr, nullptr, nullptr},
    {"__dict__", module_get_dict, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef module_methods[] = {
    {"__dir__", module_dir, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

bool init_module_type() {
  VariableType.tp_name = "_taviro.variable";
  VariableType.tp_basicsize = sizeof(VariableObject);
  VariableType.tp_flags = Py_TPFLAGS_DEFAULT;
  VariableType.tp_descr_get = variable_get;
  if (PyType_Ready(&VariableType) < 0) return false;
  ModuleType.tp_name = "_taviro.moduleobject";
  ModuleType.tp_basicsize = sizeof(ModuleObject);
  ModuleType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
  ModuleType.tp_getattro = PyObject_GenericGetAttr;
  ModuleType.tp_setattro = module_setattro;
  ModuleType.tp_repr = module_repr;
  ModuleType.tp_methods = module_methods;
  ModuleType.tp_getset = module_getset;
  return PyType_Ready(&ModuleType) == 0;
}

// Builds every module's member list from the registered tables (once).
std::vector<ModuleData>* build_modules() {
  static std::vector<ModuleData>* modules = nullptr;
  if (modules) return modules;
  auto built = std::make_unique<std::vector<ModuleData>>();
  const auto& names = module_names();
  std::vector<Table> tables = registered_tables();
  for (const Table& t : tables) {
    if (std::find(names.begin(), names.end(), t.module) == names.end()) {
      PyErr_Format(PyExc_ImportError, "descriptor table for unknown module '%s'", t.module.c_str());
      return nullptr;
    }
  }
  std::stable_sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.order < b.order; });
  for (const std::string& name : names) {
    ModuleData md;
    md.name = name;
    for (const Table& t : tables) {
      if (t.module != name) continue;
      for (std::size_t k = 0; k < t.count; ++k) {
        Member m;
        if (t.routines) {
          try {
            routines().push_back(build_routine(name, t.routines[k]));
          } catch (const std::exception& e) {
            PyErr_Format(PyExc_ImportError, "bad routine description: %s", e.what());
            return nullptr;
          }
          m.routine = routines().back().get();
          m.name = m.routine->name;
        } else {
          m.variable = &t.variables[k];
          m.name = m.variable->name;
        }
        if (md.index.count(m.name)) {
          PyErr_Format(PyExc_ImportError, "module '%s' declares '%s' twice", name.c_str(), m.name.c_str());
          return nullptr;
        }
        md.index[m.name] = md.members.size();
        md.members.push_back(std::move(m));
      }
    }
    built->push_back(std::move(md));
  }
  modules = built.release();
  return modules;
}

// The module object of `md`: its own type, holding the members in
// declaration order, and the one instance of it.
PyObject* new_module_object(ModuleData& md) {
  PyObject* dict = PyDict_New();
  if (!dict) return nullptr;
  auto put = [&](const char* key, PyObject* v) {  // steals v
    const bool ok = v && PyDict_SetItemString(dict, key, v) == 0;
    Py_XDECREF(v);
    return ok;
  };
  PyObject* doc = PyDict_GetItemString(ModuleType.tp_dict, "__doc__");  // the computed text, not the type's
  Py_XINCREF(doc);
  bool ok = put("__module__", PyUnicode_FromString("_taviro")) && put("__slots__", PyTuple_New(0)) &&
            put("__doc__", doc);
  std::vector<PyObject*> routine_objects;
  for (Member& m : md.members) {
    if (!ok) break;
    if (m.routine) {
      PyObject* plain = new_routine_object(m.routine);
      PyObject* r = plain ? new_member_routine(plain) : nullptr;
      Py_XDECREF(plain);
      routine_objects.push_back(r);
      ok = r && PyDict_SetItemString(dict, m.name.c_str(), r) == 0;
    } else if (m.variable->kind == VarKind::Allocatable) {
      auto* v = PyObject_New(VariableObject, &VariableType);
      if (v) v->variable = m.variable;
      ok = put(m.name.c_str(), reinterpret_cast<PyObject*>(v));
    } else {
      if (!m.view) m.view = scalar_view(*m.variable);
      ok = m.view && PyDict_SetItemString(dict, m.name.c_str(), m.view) == 0;
    }
  }
  PyObject* type = nullptr;
  if (ok) type = PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), "s(O)O", "moduleobject",
                                       reinterpret_cast<PyObject*>(&ModuleType), dict);
  Py_DECREF(dict);
  PyObject* o = nullptr;
  if (type) {
    auto* t = reinterpret_cast<PyTypeObject*>(type);
    o = t->tp_alloc(t, 0);
    if (o) {
      reinterpret_cast<ModuleObject*>(o)->data = &md;
      for (PyObject* r : routine_objects) set_routine_owner(r, o);
    }
    Py_DECREF(type);  // the instance holds it
  }
  for (PyObject* r : routine_objects) Py_XDECREF(r);
  return o;
}

std::string top_doc(const std::vector<ModuleData>& modules) {
  std::string doc = "This module '_taviro' is auto-generated from the library's routine descriptions.\nFunctions:\n";
  doc += "Module objects:\n";
  for (const ModuleData& md : modules) {
    doc += "  " + md.name + " --- ";
    for (std::size_t k = 0; k < md.members.size(); ++k) {
      if (k) doc += ",";
      doc += md.members[k].name;
      if (md.members[k].routine) doc += "()";
    }
  }
  doc += ".";
  return doc;
}

// Keeps the order of output: Python's buffered streams are flushed before
// the library writes to the process's standard output or ends the process.
void flush_python_streams() {
  if (!Py_IsInitialized()) return;
  PyObject *t, *v, *tb;
  PyErr_Fetch(&t, &v, &tb);
  for (const char* name : {"stdout", "stderr"}) {
    PyObject* f = PySys_GetObject(name);  // borrowed
    if (f && f != Py_None) {
      PyObject* r = PyObject_CallMethod(f, "flush", nullptr);
      Py_XDECREF(r);
      PyErr_Clear();
    }
  }
  PyErr_Restore(t, v, tb);
}

PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "_taviro", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace
}  // namespace taviro::frame

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__taviro() {
  using namespace taviro::frame;
  PyObject* m = PyModule_Create(&module_def);
  if (!m) return nullptr;
  if (_import_array() < 0) {
    PyErr_Print();
    PyErr_SetString(PyExc_ImportError, "numpy.core.multiarray failed to import");
    Py_DECREF(m);
    return nullptr;
  }
  if (PyErr_Occurred()) {
    PyErr_SetString(PyExc_ImportError, "can't initialize module _taviro (failed to import numpy)");
    Py_DECREF(m);
    return nullptr;
  }
  init_convert();
  if (!init_routine_type() || !init_module_type()) {
    Py_DECREF(m);
    return nullptr;
  }
  auto* modules = build_modules();
  if (!modules) {
    Py_DECREF(m);
    return nullptr;
  }
  if (!g_error) g_error = PyErr_NewException("_taviro.error", nullptr, nullptr);
  PyObject* version = PyBytes_FromString("$Revision: $");
  PyObject* doc = PyUnicode_FromString(top_doc(*modules).c_str());
  if (!g_error || !version || !doc || PyModule_AddObject(m, "__version__", version) < 0 ||
      PyModule_AddObject(m, "__doc__", doc) < 0) {
    Py_XDECREF(version);
    Py_XDECREF(doc);
    Py_DECREF(m);
    return nullptr;
  }
  Py_INCREF(g_error);
  if (PyModule_AddObject(m, "__taviro_error", g_error) < 0) {
    Py_DECREF(g_error);
    Py_DECREF(m);
    return nullptr;
  }
  // Module objects go into the module dictionary from the last declared to
  // the first.
  for (auto it = modules->rbegin(); it != modules->rend(); ++it) {
    PyObject* mo = new_module_object(*it);
    if (!mo || PyModule_AddObject(m, it->name.c_str(), mo) < 0) {
      Py_XDECREF(mo);
      Py_DECREF(m);
      return nullptr;
    }
  }
  taviro::set_stop_flush_hook(&flush_python_streams);
  return m;
}
