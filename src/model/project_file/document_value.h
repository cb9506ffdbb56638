#pragma once

#include <cstdint>

// One value of a parsed project document, in sixteen bytes: a project at the object caps holds
// millions of them. An array refers to the run of its elements. A non-empty object refers to a
// run of one more value than it has members: a header whose `elements` are the object's keys,
// then the members' values in the same order. Records of one collection mostly have the same keys
// in the same order, so objects share one run of keys wherever they can.
struct DocumentValue {
  enum class Kind : std::uint32_t {
    kObject,
    kArray,
    kString,
    // Integers that fit int64; only larger ones are kept unsigned.
    kInteger,
    kUnsigned,
    kReal,
    // A key repeated later in the same object: the later value is the one read.
    kShadowedKey,
  };

  Kind kind;
  // Bytes of a string, elements of an array, members of an object.
  std::uint32_t size;
  union {
    const DocumentValue* elements;
    const char* text;
    std::int64_t integer;
    std::uint64_t unsigned_integer;
    double real;
  };
};

static_assert(sizeof(DocumentValue) == 16);
