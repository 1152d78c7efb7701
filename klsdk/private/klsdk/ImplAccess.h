#pragma once

// The library's own way to the implementations behind its exported facades,
// and the facades' construction over one: the facades' public headers name
// neither, so a program reaches no implementation.

#include "klsdk/InternalCamera.h"
#include "klsdk/InternalStreamSource.h"
#include "klsdk/InternalSystem.h"

#include "Memory/SharedPtr.h"

namespace Corvane {
namespace GenIVoz {

struct ImplAccess {
    static CInternalCamera::Impl* of(CInternalCamera const& camera) { return camera.m_impl.get(); }
    static CInternalSystem::Impl* of(CInternalSystem const& system) { return system.m_impl.get(); }
    static Memory::TSharedPtr<CInternalStreamSource::Impl> of(CInternalStreamSource const& source)
    {
        return source.m_impl;
    }

    // A camera over impl, which it owns (defined beside the camera, where
    // its implementation is whole).
    static CInternalCamera* newCamera(CInternalCamera::Impl* impl);
    // A system over impl, which it owns; it starts no transport stack (the
    // process-wide instance runs the host's own over the stack).
    static CInternalSystem* newSystem(CInternalSystem::Impl* impl);
};

inline CInternalCamera::Impl* implOf(CInternalCamera const* camera)
{
    return camera ? ImplAccess::of(*camera) : nullptr;
}
inline CInternalCamera::Impl* implOf(Memory::TSharedPtr<CInternalCamera> const& camera) { return implOf(camera.get()); }
inline CInternalSystem::Impl* implOf(CInternalSystem const& system) { return ImplAccess::of(system); }
inline Memory::TSharedPtr<CInternalStreamSource::Impl> implOf(CInternalStreamSource const& source)
{
    return ImplAccess::of(source);
}

}  // namespace GenIVoz
}  // namespace Corvane
