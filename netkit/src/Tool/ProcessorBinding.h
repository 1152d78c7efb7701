#pragma once

// Binding the calling thread to one processor and back.

namespace Corvane {
namespace Netkit {
namespace Detail {

struct ProcessorBinding;

// Binds the calling thread to processor index and returns what it had
// before (null when nothing could be bound); restoreProcessors gives the
// thread its previous processors again and frees the record.
ProcessorBinding* bindToProcessor(unsigned int index);
void restoreProcessors(ProcessorBinding* previous);

}  // namespace Detail
}  // namespace Netkit
}  // namespace Corvane
