#pragma once
// The steps every named object takes to open: find the file of the name,
// share the object when this process has it open already, otherwise open
// or create its file (NamedObjectFile) and build the object around it.
//
// Leaves the outcome as the thread's LastError(): the failure, or
// err::AlreadyExists (183) when the object existed (in this process or in
// another), or err::Success when this call created it.
#include <memory>
#include <string_view>

#include "platform/core/Errors.h"
#include "platform/ipc/NamedObjectFile.h"
#include "platform/ipc/ObjectName.h"
#include "platform/ipc/ProcessObjectTable.h"

namespace plat {

struct NamedObjectRequest {
  ObjectKind kind;
  std::string_view name;
  NamedObjectFile::Disposition disposition;
};

// make(std::unique_ptr<NamedObjectFile>, bool created) builds the object
// once its file is open; setup is run under the file's gate (see
// NamedObjectFile::Open). existed is set on success.
template <class T, class Make>
std::shared_ptr<T> OpenNamedObject(ProcessObjectTable<T>& table, const NamedObjectRequest& request,
                                   const NamedObjectFile::Setup& setup, Make&& make, bool& existed) {
  const ObjectLocation where = LocateObject(request.kind, request.name);
  if (where.error) {
    SetLastError(where.error);
    return nullptr;
  }
  ErrorCode error = err::Success;
  bool created = false;
  bool found = false;
  std::shared_ptr<T> object = table.FindOrMake(
      where.path.native(),
      [&]() -> std::shared_ptr<T> {
        NamedObjectFile::Result opened = NamedObjectFile::Open(where.path, request.disposition, setup);
        if (!opened.file) {
          error = opened.error;
          return nullptr;
        }
        created = opened.created;
        return make(std::move(opened.file), opened.created);
      },
      found);
  if (!object) {
    SetLastError(error ? error : err::GenFailure);
    return nullptr;
  }
  existed = found || !created;
  SetLastError(existed ? err::AlreadyExists : err::Success);
  return object;
}

}  // namespace plat
