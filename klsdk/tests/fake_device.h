/*
 * Stands in for a device so that tests can drive register and memory code without hardware.
 * Register calls and memory calls end in one sparse byte map through the same two copy helpers, so
 * a register write shows in a later memory read and the other way round. A call is counted before
 * the failure switches are looked at, so refused calls count too. One mutex covers the transfers
 * and the put and get helpers; the public fields are plain, so set and read them while no other
 * thread is in a call.
 */
#pragma once

// A transport-layer device in memory: its registers and memory are one byte
// map in the bus's own order (GigE Vision cameras keep network order, USB3
// Vision cameras little-endian, Camera Link cameras their memory order), so
// a register moves as the bytes at its address. Every access is counted and
// every memory transfer's length recorded.

#include "GenTL/TLInterfaces.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

class FakeDevice : public Corvane::VQGenTL::ITLDevice {
public:
    typedef Corvane::VQGenTL::uint64 uint64;

    // The object deletes itself, so it has to come from new and must not be touched after this
    // call.
    void destroy() override { delete this; }
    Corvane::Vedov::CVersion getVersion() override
    {
        return Corvane::Vedov::CVersion("FakeDevice", 1, 0, 1, "", __DATE__);
    }
    std::string getName() override { return "FakeDevice"; }
    void getInformation(Corvane::VQGenTL::CTLInfo& info) override { info = record; }
    bool connect() override { return connected = true; }
    bool isConnected() override { return connected; }

    bool getRegister(uint64 address, uint64* value, unsigned int& length, bool) override
    {
        std::lock_guard<std::mutex> guard(lock);
        ++registerReads;
        if (failing || (length != 4 && length != 8))
            return false;
        // Starts at zero so that a 4-byte read leaves the other four bytes of the result 0. The
        // caller's value is written on success alone.
        uint64 v = 0;
        copyOut(address, reinterpret_cast<unsigned char*>(&v), length);
        *value = v;
        return true;
    }
    bool setRegister(uint64 address, uint64 value, unsigned int& length, bool) override
    {
        std::lock_guard<std::mutex> guard(lock);
        ++registerWrites;
        if (failing || (length != 4 && length != 8))
            return false;
        copyIn(address, reinterpret_cast<unsigned char const*>(&value), length);
        return true;
    }
    bool readMemory(unsigned char* buffer, uint64 address, unsigned int& length) override
    {
        std::lock_guard<std::mutex> guard(lock);
        reads.push_back(length);
        if (failing)
            return false;
        // Success with length 0 and an untouched buffer: the call worked but moved nothing. The
        // length recorded above is still the one asked for.
        if (deliverNothing) {
            length = 0;
            return true;
        }
        copyOut(address, buffer, length);
        return true;
    }
    bool writeMemory(unsigned char* buffer, uint64 address, unsigned int& length) override
    {
        std::lock_guard<std::mutex> guard(lock);
        writes.push_back(length);
        if (failing)
            return false;
        if (deliverNothing) {
            length = 0;
            return true;
        }
        copyIn(address, buffer, length);
        lastWrite.assign(buffer, buffer + length);
        return true;
    }

    // Test-side access to the bytes.
    void put(uint64 address, std::vector<unsigned char> const& bytes)
    {
        std::lock_guard<std::mutex> guard(lock);
        copyIn(address, bytes.data(), static_cast<unsigned>(bytes.size()));
    }
    std::vector<unsigned char> get(uint64 address, unsigned length)
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<unsigned char> out(length);
        copyOut(address, out.data(), length);
        return out;
    }

    Corvane::VQGenTL::CTLInfo record;
    bool connected = false;
    bool failing = false;
    bool deliverNothing = false;
    int registerReads = 0;
    int registerWrites = 0;
    std::vector<unsigned> reads;
    std::vector<unsigned> writes;
    std::vector<unsigned char> lastWrite;

private:
    void copyOut(uint64 address, unsigned char* out, unsigned length)
    {
        for (unsigned i = 0; i < length; ++i) {
            // find, unlike operator[], adds no entry for an address that was not written; such a
            // byte reads as 0. With two bytes put at 0x10, get(0x0F, 4) gives 0, both bytes, 0.
            auto const it = memory.find(address + i);
            out[i] = it == memory.end() ? 0 : it->second;
        }
    }
    void copyIn(uint64 address, unsigned char const* in, unsigned length)
    {
        for (unsigned i = 0; i < length; ++i)
            memory[address + i] = in[i];
    }

    // Not recursive: copyOut and copyIn rely on their caller holding it and must not lock it
    // themselves.
    std::mutex lock;
    std::map<uint64, unsigned char> memory;
};
