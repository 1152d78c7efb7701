#pragma once

// One network card as both GigE stacks use it: the cameras its discovery
// broadcast finds, whether it reaches a camera's address, its MTU, the
// hardware address the filter driver is asked about, and the checks a new
// address for a camera on it must pass. What it finds on the way goes to
// the stack's own log through a CardLog, so each stack keeps its texts'
// place, level and line ends.

#include <cstdint>
#include <string>

namespace GigeCore {

class CardLog {
public:
    enum Level { error = 2, warning = 3, info = 4 };
    // where: the stack's class and function the line belongs to
    // ("CGigeInterface::getMTUValue").
    virtual void note(Level level, char const* where, char const* text) = 0;
    // A refused request: the text is also the message of code, which
    // becomes the caller's last error.
    virtual void refuse(Level level, int code, char const* where, char const* text) = 0;

protected:
    ~CardLog() = default;
};

// The stack's control client while a card looks for cameras.
class CameraFinder {
public:
    // The card's own address, any port; false when it cannot be bound.
    virtual bool bindTo(char const* localIp) = 0;
    // Every host's control port; false when it cannot be aimed at.
    virtual bool aimAtEveryone() = 0;
    // The discovery broadcast, answers awaited answerWaitUs at a time; the
    // cameras found stay with the stack.
    virtual bool broadcast(unsigned long long answerWaitUs) = 0;

protected:
    ~CameraFinder() = default;
};

// Dotted decimal text of four parts of one to three digits, each 0 to 255,
// to a host-order number. zeroFirst: the first part may be 0.
bool parseDotted(char const* text, std::uint32_t& address, bool zeroFirst);
// "%02x:%02x:%02x:%02x:%02x:%02x" (either case) to six bytes; the bytes read
// before a mismatch are kept.
bool parseMac(std::string const& text, unsigned char mac[6]);
std::string macText(unsigned char const mac[6]);

class NetworkCard {
public:
    // The card's "IP Address", "Subnet Mask" and "MAC" texts (empty where
    // the card's record has none).
    NetworkCard(std::string ip, std::string mask, std::string mac, CardLog& log);

    // "Network Card Interface", then " MAC" and "[IP]" where the record has them.
    static std::string interfaceName(std::string const* mac, std::string const* ip);

    // Discovery from the card's address: the stack's finder bound there,
    // aimed at everyone, and the broadcast sent.
    bool findCameras(CameraFinder& finder, char const* where) const;

    // Whether each side's mask puts the other side's address in its own
    // network; a camera whose mask is 0 is judged by the card's mask. An
    // address that is no dotted address counts as 255.255.255.255.
    bool reaches(std::string const& cameraIp, std::string const& cameraMask, char const* where) const;
    // "Valid" or "Invalid On This Interface", as discovery marks cameras.
    char const* configuration(std::string const& cameraIp, std::string const& cameraMask, char const* where) const;

    // The MTU of the host's interface with the card's hardware address.
    bool mtu(unsigned int& mtu, char const* where) const;
    // The card's hardware address as the filter driver takes it; false
    // (said in the log) when the card's "MAC" is no hardware address.
    bool driverAddress(unsigned char mac[6], char const* where) const;

    enum AddressCheck { addressRefused = -1, addressUnchanged = 0, addressNew = 1 };
    // A camera's new address, mask and gateway (all given) against the
    // rules of a GigE camera on this card, and against the camera's present
    // ones (texts from its record). A refusal is told through the log with
    // code 3; addressUnchanged is left to the stack to tell.
    AddressCheck checkNewAddress(char const* ip, char const* mask, char const* gateway, std::string const& currentIp,
                                 std::string const& currentMask, std::string const& currentGateway,
                                 char const* where) const;

    std::string const& ip() const { return m_ip; }
    std::string const& mask() const { return m_mask; }
    std::string const& mac() const { return m_mac; }

private:
    std::string m_ip;
    std::string m_mask;
    std::string m_mac;
    CardLog& m_log;
};

}  // namespace GigeCore
