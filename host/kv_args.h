// Packing of attribute-list calls: every argument is recorded with its kind
// and the host receives one typed array, so nothing crosses the library
// boundary as C varargs and a wrong argument can be reported, not misread.
#pragma once

#include "host/kv_types.h"

#include <cstddef>
#include <cstdint>

namespace kv_pack {

inline Kv_Arg arg(Kv_Token t) {
  Kv_Arg a{};
  a.kind = KV_ARG_TOKEN;
  a.v.token = t;
  return a;
}
inline Kv_Arg integer(int64_t i) {
  Kv_Arg a{};
  a.kind = KV_ARG_INT;
  a.v.i = static_cast<int32_t>(i);
  return a;
}
inline Kv_Arg arg(int i) { return integer(i); }
inline Kv_Arg arg(short i) { return integer(i); }
inline Kv_Arg arg(long i) { return integer(i); }
inline Kv_Arg arg(long long i) { return integer(i); }
inline Kv_Arg arg(unsigned i) { return integer(static_cast<int64_t>(i)); }
inline Kv_Arg arg(unsigned short i) { return integer(i); }
inline Kv_Arg arg(unsigned long i) { return integer(static_cast<int64_t>(i)); }
inline Kv_Arg arg(unsigned long long i) { return integer(static_cast<int64_t>(i)); }
inline Kv_Arg arg(double f) {
  Kv_Arg a{};
  a.kind = KV_ARG_FLOAT;
  a.v.f = f;
  return a;
}
inline Kv_Arg arg(float f) { return arg(static_cast<double>(f)); }
inline Kv_Arg arg(const char* s) {
  Kv_Arg a{};
  a.kind = KV_ARG_STRING;
  a.v.s = s;
  return a;
}
inline Kv_Arg arg(char* s) { return arg(static_cast<const char*>(s)); }
inline Kv_Arg arg(float* p) {
  Kv_Arg a{};
  a.kind = KV_ARG_FLOAT_PTR;
  a.v.fp = p;
  return a;
}
// Values the toolkit only reads may come from const storage; the toolkit
// never writes through a pointer its grammar reads as input.
inline Kv_Arg arg(const float* p) { return arg(const_cast<float*>(p)); }
inline Kv_Arg arg(int32_t* p) {
  Kv_Arg a{};
  a.kind = KV_ARG_INT_PTR;
  a.v.ip = p;
  return a;
}
inline Kv_Arg arg(const int32_t* p) { return arg(const_cast<int32_t*>(p)); }
inline Kv_Arg arg(Kv_Token* p) {
  Kv_Arg a{};
  a.kind = KV_ARG_TOKEN_PTR;
  a.v.tp = p;
  return a;
}
inline Kv_Arg arg(char** p) {
  Kv_Arg a{};
  a.kind = KV_ARG_STRING_PTR;
  a.v.sp = p;
  return a;
}
inline Kv_Arg arg(void* p) {
  Kv_Arg a{};
  a.kind = KV_ARG_POINTER;
  a.v.p = p;
  return a;
}
inline Kv_Arg arg(std::nullptr_t) {
  Kv_Arg a{};
  a.kind = KV_ARG_NULL;
  return a;
}
// Records and handles of any other type travel as plain pointers.
template <class T> inline Kv_Arg arg(T* p) { return arg(static_cast<void*>(p)); }

} // namespace kv_pack

// Declares NAME(args...) as a variadic template over the exported
// NAME_Args(list, count) of the host library.
#define KV_LIST_CALL(NAME)                                                                         \
  extern "C" KV_API int32_t NAME##_Args(const Kv_Arg* list, int32_t count);                        \
  template <class... A> inline int32_t NAME(A... a) {                                              \
    const Kv_Arg list[] = {kv_pack::arg(a)..., kv_pack::arg(nullptr)};                             \
    return NAME##_Args(list, static_cast<int32_t>(sizeof...(A)));                                  \
  }
