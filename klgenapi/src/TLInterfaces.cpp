/*
 * Supplies default bodies for operations of the system, interface, device, stream and frame buffer
 * classes, for use where a derived class does not override them. Each body hands over to one
 * helper, which records the not-implemented code as the last error and answers false. No body
 * reads its arguments, writes an output or touches the object, so a caller learns of an omission
 * only from the false and the last error. An override replaces the error record along with the
 * rest, so it has to report its own failures.
 */
#include "klgenapi/TLInterfaces.h"

#include "Vedov/SystemCall.h"

namespace Corvane {
namespace VQGenTL {

namespace {

// Returns the false itself so that a default body can be a single return statement. The unnamed
// namespace keeps it local to this source; a derived class elsewhere gets the same answer by
// calling the base method.
bool notProvided()
{
    // False alone could also mean that an operation ran and failed. This code tells the two apart,
    // as long as the caller reads it before another call overwrites it.
    Vedov::setLastError(Component::errNotImplemented);
    return false;
}

}  // namespace

bool ITLSystem::initSystem() { return notProvided(); }
// A derived system with nothing to shut down still has to override this to answer true, since the
// default counts as a failure.
bool ITLSystem::unInitSystem() { return notProvided(); }
// rev_func<n>, here and in every interface below: reserved slots kept for the
// vtable layout, each answering as an operation left out.
bool ITLSystem::rev_func30() { return notProvided(); }
// A slot's place in the vtable comes from the order of declaration in the class, not from the
// number in its name or the order here. Moving these definitions changes nothing; moving a
// declaration breaks callers already built.
bool ITLSystem::rev_func29() { return notProvided(); }
bool ITLSystem::rev_func28() { return notProvided(); }
bool ITLSystem::rev_func27() { return notProvided(); }
bool ITLSystem::rev_func26() { return notProvided(); }
bool ITLSystem::rev_func25() { return notProvided(); }
bool ITLSystem::rev_func24() { return notProvided(); }
bool ITLSystem::rev_func23() { return notProvided(); }
bool ITLSystem::rev_func22() { return notProvided(); }
bool ITLSystem::rev_func21() { return notProvided(); }
bool ITLSystem::rev_func20() { return notProvided(); }
bool ITLSystem::rev_func19() { return notProvided(); }
bool ITLSystem::rev_func18() { return notProvided(); }
bool ITLSystem::rev_func17() { return notProvided(); }
bool ITLSystem::rev_func16() { return notProvided(); }
bool ITLSystem::rev_func15() { return notProvided(); }
bool ITLSystem::rev_func14() { return notProvided(); }
bool ITLSystem::rev_func13() { return notProvided(); }
bool ITLSystem::rev_func12() { return notProvided(); }
bool ITLSystem::rev_func11() { return notProvided(); }
bool ITLSystem::rev_func10() { return notProvided(); }
bool ITLSystem::rev_func9() { return notProvided(); }
bool ITLSystem::rev_func8() { return notProvided(); }
bool ITLSystem::rev_func7() { return notProvided(); }
bool ITLSystem::rev_func6() { return notProvided(); }
bool ITLSystem::rev_func5() { return notProvided(); }
bool ITLSystem::rev_func4() { return notProvided(); }
bool ITLSystem::rev_func3() { return notProvided(); }
bool ITLSystem::rev_func2() { return notProvided(); }
// A new operation can take over a slot only by replacing its declaration in place. An extra
// declaration between existing ones would shift all those after it.
bool ITLSystem::rev_func1() { return notProvided(); }

// The number of slots differs between the classes, 27 here against 30 above, so a block cannot be
// copied from one class to another unchanged.
bool ITLInterface::rev_func27() { return notProvided(); }
bool ITLInterface::rev_func26() { return notProvided(); }
bool ITLInterface::rev_func25() { return notProvided(); }
bool ITLInterface::rev_func24() { return notProvided(); }
bool ITLInterface::rev_func23() { return notProvided(); }
bool ITLInterface::rev_func22() { return notProvided(); }
bool ITLInterface::rev_func21() { return notProvided(); }
bool ITLInterface::rev_func20() { return notProvided(); }
bool ITLInterface::rev_func19() { return notProvided(); }
bool ITLInterface::rev_func18() { return notProvided(); }
bool ITLInterface::rev_func17() { return notProvided(); }
bool ITLInterface::rev_func16() { return notProvided(); }
bool ITLInterface::rev_func15() { return notProvided(); }
bool ITLInterface::rev_func14() { return notProvided(); }
bool ITLInterface::rev_func13() { return notProvided(); }
bool ITLInterface::rev_func12() { return notProvided(); }
bool ITLInterface::rev_func11() { return notProvided(); }
bool ITLInterface::rev_func10() { return notProvided(); }
bool ITLInterface::rev_func9() { return notProvided(); }
bool ITLInterface::rev_func8() { return notProvided(); }
bool ITLInterface::rev_func7() { return notProvided(); }
bool ITLInterface::rev_func6() { return notProvided(); }
bool ITLInterface::rev_func5() { return notProvided(); }
bool ITLInterface::rev_func4() { return notProvided(); }
bool ITLInterface::rev_func3() { return notProvided(); }
bool ITLInterface::rev_func2() { return notProvided(); }
bool ITLInterface::rev_func1() { return notProvided(); }

// The parameters are unnamed because nothing uses them. The strings are not looked at, so null or
// malformed addresses get the same false.
bool ITLDevice::forceIpAddress(char const*, char const*, char const*) { return notProvided(); }
bool ITLDevice::openMessageChannel(unsigned short) { return notProvided(); }
bool ITLDevice::closeMessageChannel(unsigned short) { return notProvided(); }
bool ITLDevice::connect() { return notProvided(); }
bool ITLDevice::disConnect() { return notProvided(); }
// For this query false is also a regular answer, so only the last error shows whether the device
// is not connected or the query is not provided.
bool ITLDevice::isConnected() { return notProvided(); }
bool ITLDevice::setHeartbeatIntervel(unsigned short) { return notProvided(); }
// The pointer is not dereferenced: the caller's variable keeps its old value, and null gets the
// same answer.
bool ITLDevice::getHeartbeatIntervel(unsigned short*) { return notProvided(); }
bool ITLDevice::setAnswerTimeout(unsigned short) { return notProvided(); }
bool ITLDevice::getAnswerTimeout(unsigned short*) { return notProvided(); }
bool ITLDevice::setRegister(unsigned int, unsigned int, bool) { return notProvided(); }
// There is no falling back on setRegister entry by entry, so a device that overrides only the
// single form still refuses a batch.
bool ITLDevice::setRegisterMulti(unsigned short, unsigned int*, unsigned int*, unsigned short*, bool)
{
    return notProvided();
}
bool ITLDevice::getRegister(unsigned int, unsigned int*, bool) { return notProvided(); }
// As with writing, the single getRegister is not tried, and the arrays keep what they held before
// the call.
bool ITLDevice::getRegisterMulti(unsigned short, unsigned int*, unsigned int*, unsigned short*, bool)
{
    return notProvided();
}
// The buffer is not filled or cleared, so one that was uninitialised before the call is still
// uninitialised after the false.
bool ITLDevice::readMemory(unsigned char*, unsigned int, unsigned int*) { return notProvided(); }
bool ITLDevice::writeMemory(unsigned char*, unsigned int, unsigned int*) { return notProvided(); }
// The callback is not stored. A caller that carries on after the false would wait for state
// changes that this default never delivers.
bool ITLDevice::attachState(StateProc) { return notProvided(); }
// Detaching answers false even for a callback that the default attach has refused, so the false
// does not mean that one is still attached.
bool ITLDevice::detachState(StateProc, bool) { return notProvided(); }
bool ITLDevice::attachEvent(EventProc) { return notProvided(); }
bool ITLDevice::detachEvent(EventProc, bool) { return notProvided(); }
bool ITLDevice::attachStreamEvent(StreamEventProc) { return notProvided(); }
bool ITLDevice::detachStreamEvent(StreamEventProc, bool) { return notProvided(); }
// The smart pointer is not assigned or reset. If it held a stream before the call it still does,
// so test the result and not the pointer.
bool ITLDevice::openStreamChannel(Component::TComPtr<ITLStream>&, unsigned short) { return notProvided(); }
bool ITLDevice::closeStreamChannel(Component::TComPtr<ITLStream> const&) { return notProvided(); }
bool ITLDevice::rev_func8() { return notProvided(); }
bool ITLDevice::rev_func7() { return notProvided(); }
bool ITLDevice::rev_func6() { return notProvided(); }
bool ITLDevice::rev_func5() { return notProvided(); }
bool ITLDevice::rev_func4() { return notProvided(); }
bool ITLDevice::rev_func3() { return notProvided(); }
bool ITLDevice::rev_func2() { return notProvided(); }
bool ITLDevice::rev_func1() { return notProvided(); }

bool ITLStream::acquisitionStart() { return notProvided(); }
bool ITLStream::acquisitionStop() { return notProvided(); }
bool ITLStream::setPayloadSize(unsigned int) { return notProvided(); }
bool ITLStream::getQueuedBufferMax(unsigned int*) { return notProvided(); }
// No reference to the buffer is taken here, so ownership stays with the caller as it was.
bool ITLStream::queueBuffer(Component::TComPtr<ITLFrameBuffer> const&) { return notProvided(); }
// The default returns at once without waiting. A loop that simply retries on false would spin,
// unless it stops on the not-implemented error.
bool ITLStream::getNextBuffer(Component::TComPtr<ITLFrameBuffer>&, unsigned int) { return notProvided(); }
// The count is not set to zero, so it means nothing unless the call answered true.
bool ITLStream::getLostFrameCount(unsigned int*) { return notProvided(); }
bool ITLStream::rev_func26() { return notProvided(); }
bool ITLStream::rev_func25() { return notProvided(); }
bool ITLStream::rev_func24() { return notProvided(); }
bool ITLStream::rev_func23() { return notProvided(); }
bool ITLStream::rev_func22() { return notProvided(); }
bool ITLStream::rev_func21() { return notProvided(); }
bool ITLStream::rev_func20() { return notProvided(); }
bool ITLStream::rev_func19() { return notProvided(); }
bool ITLStream::rev_func18() { return notProvided(); }
bool ITLStream::rev_func17() { return notProvided(); }
bool ITLStream::rev_func16() { return notProvided(); }
bool ITLStream::rev_func15() { return notProvided(); }
bool ITLStream::rev_func14() { return notProvided(); }
bool ITLStream::rev_func13() { return notProvided(); }
bool ITLStream::rev_func12() { return notProvided(); }
bool ITLStream::rev_func11() { return notProvided(); }
bool ITLStream::rev_func10() { return notProvided(); }
bool ITLStream::rev_func9() { return notProvided(); }
bool ITLStream::rev_func8() { return notProvided(); }
bool ITLStream::rev_func7() { return notProvided(); }
bool ITLStream::rev_func6() { return notProvided(); }
bool ITLStream::rev_func5() { return notProvided(); }
bool ITLStream::rev_func4() { return notProvided(); }
bool ITLStream::rev_func3() { return notProvided(); }
bool ITLStream::rev_func2() { return notProvided(); }
bool ITLStream::rev_func1() { return notProvided(); }

// The pointer is left as it was and not nulled, so a stale address can look like an image to a
// caller that ignores the result.
bool ITLFrameBuffer::getImage(unsigned char*&) { return notProvided(); }
bool ITLFrameBuffer::getFrameStatus(unsigned int*) { return notProvided(); }
bool ITLFrameBuffer::getImageTimeStamp(Vedov::UInt64*) { return notProvided(); }
bool ITLFrameBuffer::getBlockId(Vedov::UInt64*) { return notProvided(); }
bool ITLFrameBuffer::getPayLoadType(int*) { return notProvided(); }
// No memory is obtained here, and the default freeDataMem likewise releases nothing and answers
// false.
bool ITLFrameBuffer::allocDataMem(unsigned int) { return notProvided(); }
bool ITLFrameBuffer::freeDataMem() { return notProvided(); }
// The const queries can use the same helper because it is a free function: the error is recorded
// outside the frame buffer.
bool ITLFrameBuffer::getImageSize(unsigned int&) const { return notProvided(); }
bool ITLFrameBuffer::getChunDataCount(unsigned int&) const { return notProvided(); }
// The index is not compared with a count. Any index is refused, 0 included, and the record is not
// filled.
bool ITLFrameBuffer::getChunkDataByIndex(unsigned int, SChunkDataInfo&) const { return notProvided(); }
bool ITLFrameBuffer::getImageWidth(unsigned int&) const { return notProvided(); }
bool ITLFrameBuffer::getImageHeight(unsigned int&) const { return notProvided(); }
// Unlike the queries just above, the slots are not const. An override declared const would be a
// separate function, and the default would still answer.
bool ITLFrameBuffer::rev_func19() { return notProvided(); }
bool ITLFrameBuffer::rev_func18() { return notProvided(); }
bool ITLFrameBuffer::rev_func17() { return notProvided(); }
bool ITLFrameBuffer::rev_func16() { return notProvided(); }
bool ITLFrameBuffer::rev_func15() { return notProvided(); }
bool ITLFrameBuffer::rev_func14() { return notProvided(); }
bool ITLFrameBuffer::rev_func13() { return notProvided(); }
bool ITLFrameBuffer::rev_func12() { return notProvided(); }
bool ITLFrameBuffer::rev_func11() { return notProvided(); }
bool ITLFrameBuffer::rev_func10() { return notProvided(); }
bool ITLFrameBuffer::rev_func9() { return notProvided(); }
bool ITLFrameBuffer::rev_func8() { return notProvided(); }
bool ITLFrameBuffer::rev_func7() { return notProvided(); }
bool ITLFrameBuffer::rev_func6() { return notProvided(); }
bool ITLFrameBuffer::rev_func5() { return notProvided(); }
bool ITLFrameBuffer::rev_func4() { return notProvided(); }
bool ITLFrameBuffer::rev_func3() { return notProvided(); }
bool ITLFrameBuffer::rev_func2() { return notProvided(); }
bool ITLFrameBuffer::rev_func1() { return notProvided(); }
}  // namespace VQGenTL
}  // namespace Corvane
