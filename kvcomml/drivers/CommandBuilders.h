#pragma once
// The command trees of the named procedures, as every model driver builds
// them: standard AT commands (identity, reset, character set, flow
// control, clock, SMS list, protocol version) and the maker's object
// protocol (list, lock, unlock, read, delete, write with "+KPSW" or
// "+KDOBJ"). Each node's processor is bound from the task's table by type
// code. A tree belongs to the caller.
#include <cstdint>
#include <string>

namespace kvcomml {

class CCmdSequence;
class CNodeProcessorTable;

// The tree of `procedure` (compared byte for byte, in the builders' order);
// false and a null root for a name none of them has. `writeEndsWithOk`
// chooses the variant of "MARVO WRITE OBJECT".
bool BuildProcedureTree(CNodeProcessorTable* task, const std::string& procedure, CCmdSequence** root,
                        bool writeEndsWithOk);
// The "+KPSW" object write: header call, "CONNECT", body call, "NO CARRIER"
// (20 s plus 0.05 ms a byte of the body), the "+KPSW:" answer with the new
// identifier, and, when `endsWithOk`, a final "OK".
[[nodiscard]] CCmdSequence* BuildWriteObjectTree(CNodeProcessorTable* task, bool endsWithOk);

}  // namespace kvcomml
