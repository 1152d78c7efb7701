// gvcamsim: a GigE Vision camera for the tests of the GigE transport and the
// camera SDK. Run it inside a network namespace of its own (see
// tools/gvcamsim-netns); it answers GVCP on UDP 3956 of every address there.
#include "gvcamsim/Camera.h"
#include "gvcamsim/Description.h"
#include "gvcamsim/Server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Written by the signal handler and read through the address that main hands to server.run. It is
// volatile so that each read goes to memory, and the handler does nothing but this one store.
volatile int g_stop = 0;
void onSignal(int) { g_stop = 1; }

void usage()
{
    std::fputs("usage: gvcamsim [options]\n"
               "       gvcamsim ctl CONTROL_SOCKET LINE...\n"
               "  --address IP[/PREFIX]   camera address (default 192.168.77.2/24)\n"
               "  --gateway IP            default gateway\n"
               "  --iface NAME            the interface the camera sits on (force IP, broadcast)\n"
               "  --mac XX:XX:XX:XX:XX:XX\n"
               "  --vendor TEXT --model TEXT --serial TEXT --version TEXT --user-name TEXT\n"
               "  --description FILE      serve this description file (.xml, or .zip as is)\n"
               "  --zip                   serve the description zipped\n"
               "  --payload-type 1|4|0x4001\n"
               "  --width N --height N --pixel-format Mono8|Mono16|BayerRG8|RGB8|YUV422_8_UYVY|VALUE\n"
               "  --sensor WxH            sensor size (default 1280x1024)\n"
               "  --extended-ids          GVSP and events with 64-bit block ids\n"
               "  --channels N            stream channels (default 1)\n"
               "  --seed N                seed of the packet faults picked by share\n"
               "  --pace max|rate         frames back to back as fast as the link takes, or at the frame rate\n"
               "  --outside-subnet        answer discovery by broadcast where allowed\n"
               "  --fold-start N --fold-rotate N   upgrade password fold\n"
               "  --firmware-name NAME    file the upgrade fetches (default firmware.bin)\n"
               "  --firmware-out PATH     where the fetched file is written\n"
               "  --control PATH          control socket (a Unix stream socket)\n"
               "  --gvcp-port N           GVCP port (default 3956)\n",
               stderr);
}

// Returns false when the file cannot be opened, and leaves *out untouched then. Binary mode
// matters because the file may be a .zip whose bytes must arrive unchanged.
bool readFile(const std::string& path, std::string* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

}  // namespace

// "gvcamsim ctl PATH LINE..." sends each line to a running simulator's
// control socket and prints the answers; exits 1 when one starts with "err".
static int controlClient(int argc, char** argv)
{
    // Four arguments are the least that make sense: the program, "ctl", the socket path and one
    // line. Exit code 2 means wrong usage, while 1 is kept for a failed connection or a refused
    // line.
    if (argc < 4) {
        std::fputs("usage: gvcamsim ctl PATH LINE...\n", stderr);
        return 2;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un u{};
    u.sun_family = AF_UNIX;
    std::snprintf(u.sun_path, sizeof u.sun_path, "%s", argv[2]);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&u), sizeof u) != 0) {
        std::fprintf(stderr, "gvcamsim ctl: cannot reach %s\n", argv[2]);
        return 1;
    }
    int rc = 0;
    // Holds bytes that were read but not yet printed. A read may end in the middle of an answer or
    // bring the start of the next one, so what follows a newline stays here for the next round.
    std::string pending;
    for (int i = 3; i < argc; ++i) {
        std::string line = std::string(argv[i]) + "\n";
        if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return 1;
        size_t eol;
        // Waits for the whole answer to this line before the next line is sent, so answers print
        // in the order of the arguments. The end of the stream or a read error before the newline
        // ends the client with 1.
        while ((eol = pending.find('\n')) == std::string::npos) {
            char buf[4096];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                return 1;
            pending.append(buf, static_cast<size_t>(n));
        }
        std::string answer = pending.substr(0, eol);
        // The newline goes too; left in place, it would be taken as an empty answer to the next
        // line.
        pending.erase(0, eol + 1);
        std::printf("%s\n", answer.c_str());
        // A refused line does not stop the loop. The lines after it are still sent, and rc keeps
        // the 1 whatever they answer.
        if (answer.compare(0, 3, "err") == 0)
            rc = 1;
    }
    close(fd);
    return rc;
}

// Turns the options into an Options value, checks it, then builds the server and the camera and
// runs until a signal. Returns 0 after a normal stop or --help, 1 when the server cannot start and
// 2 for bad options.
int main(int argc, char** argv)
{
    using namespace gvcamsim;
    if (argc > 1 && std::strcmp(argv[1], "ctl") == 0)
        return controlClient(argc, argv);
    Options opt;
    // Set before the options are read, so that --description can replace it.
    opt.description = builtInDescription();
    std::string iface, control;
    unsigned long gvcpPort = 3956;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the value after the current option and moves the shared index i onto it; the
        // loop's own ++i then reaches the next option. For "--width 320 --zip" the next pass sees
        // "--zip". Ends the process with 2 when nothing follows.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "gvcamsim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        auto number = [&]() -> unsigned long long {
            std::string v = next();
            char* end = nullptr;
            // Base 0 lets the prefix choose the base: 16385 and 0x4001 give the same number, and a
            // leading 0 means octal, so 010 is 8. Text left over at end, as in "12a", is an error.
            unsigned long long n = std::strtoull(v.c_str(), &end, 0);
            if (v.empty() || *end) {
                std::fprintf(stderr, "gvcamsim: %s: not a number: %s\n", a.c_str(), v.c_str());
                std::exit(2);
            }
            return n;
        };
        if (a == "--address") {
            std::string v = next();
            size_t slash = v.find('/');
            // With no slash, find returns npos and substr takes the whole text, so a bare address
            // works and the mask keeps its default.
            if (!parseIp(v.substr(0, slash), &opt.ip)) {
                std::fprintf(stderr, "gvcamsim: bad address %s\n", v.c_str());
                return 2;
            }
            if (slash != std::string::npos) {
                int prefix = std::atoi(v.c_str() + slash + 1);
                // For /24, 0xFFFFFFFF >> 24 is 0xFF and its complement 0xFFFFFF00. Prefixes of 32
                // and more are handled apart because shifting a 32-bit value by 32 is undefined in
                // C++.
                opt.mask = prefix <= 0 ? 0 : prefix >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
            }
        } else if (a == "--gateway") {
            if (!parseIp(next(), &opt.gateway))
                return 2;
        } else if (a == "--iface") {
            iface = next();
        } else if (a == "--mac") {
            std::string v = next();
            unsigned m[6];
            if (std::sscanf(v.c_str(), "%x:%x:%x:%x:%x:%x", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]) != 6) {
                std::fprintf(stderr, "gvcamsim: bad MAC %s\n", v.c_str());
                return 2;
            }
            for (int k = 0; k < 6; ++k)
                opt.mac[k] = static_cast<uint8_t>(m[k]);
        } else if (a == "--vendor") {
            opt.vendor = next();
        } else if (a == "--model") {
            opt.model = next();
        } else if (a == "--serial") {
            opt.serial = next();
        } else if (a == "--version") {
            opt.version = next();
        } else if (a == "--user-name") {
            opt.userName = next();
        } else if (a == "--description") {
            std::string path = next();
            if (!readFile(path, &opt.description)) {
                std::fprintf(stderr, "gvcamsim: cannot read %s\n", path.c_str());
                return 2;
            }
            // The name the camera gives the file is its last path part: /tmp/cam.zip becomes
            // cam.zip.
            size_t slash = path.rfind('/');
            opt.descriptionName = slash == std::string::npos ? path : path.substr(slash + 1);
        } else if (a == "--zip") {
            opt.zipped = true;
        } else if (a == "--payload-type") {
            opt.payloadType = static_cast<uint32_t>(number());
            if (opt.payloadType != 1 && opt.payloadType != 4 && opt.payloadType != 0x4001) {
                std::fputs("gvcamsim: payload type 1, 4 or 0x4001\n", stderr);
                return 2;
            }
        } else if (a == "--width") {
            opt.width = static_cast<uint32_t>(number());
        } else if (a == "--height") {
            opt.height = static_cast<uint32_t>(number());
        } else if (a == "--pixel-format") {
            // The listed names map to their codes; other text is read as a number in base 0, so a
            // code can be given in hex or decimal.
            std::string v = next();
            if (v == "Mono8")
                opt.pixelFormat = pixel::Mono8;
            else if (v == "Mono16")
                opt.pixelFormat = pixel::Mono16;
            else if (v == "BayerRG8")
                opt.pixelFormat = pixel::BayerRG8;
            else if (v == "RGB8")
                opt.pixelFormat = pixel::RGB8;
            else if (v == "YUV422_8_UYVY")
                opt.pixelFormat = pixel::YUV422_8_UYVY;
            else
                opt.pixelFormat = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
        } else if (a == "--sensor") {
            std::string v = next();
            if (std::sscanf(v.c_str(), "%ux%u", &opt.sensorWidth, &opt.sensorHeight) != 2)
                return 2;
        } else if (a == "--extended-ids") {
            opt.extendedIds = true;
        } else if (a == "--channels") {
            opt.streamChannels = static_cast<unsigned>(number());
        } else if (a == "--seed") {
            opt.seed = number();
        } else if (a == "--pace") {
            std::string pace = next();
            if (pace != "max" && pace != "rate") {
                std::fprintf(stderr, "gvcamsim: --pace max or rate\n");
                return 2;
            }
            opt.flatOut = pace == "max";
        } else if (a == "--outside-subnet") {
            opt.outsideSubnet = true;
        } else if (a == "--fold-start") {
            opt.foldStart = static_cast<uint32_t>(number());
        } else if (a == "--fold-rotate") {
            opt.foldRotate = static_cast<unsigned>(number());
        } else if (a == "--firmware-name") {
            opt.firmwareName = next();
        } else if (a == "--firmware-out") {
            opt.firmwareOut = next();
        } else if (a == "--control") {
            control = next();
        } else if (a == "--gvcp-port") {
            gvcpPort = static_cast<unsigned long>(number());
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "gvcamsim: unknown option %s\n", a.c_str());
            usage();
            return 2;
        }
    }
    // Checked after the loop, so the order of --width, --height and --sensor does not matter:
    // "--width 640 --sensor 320x240" fails either way round.
    if (opt.width < 8 || opt.height < 1 || opt.width > opt.sensorWidth || opt.height > opt.sensorHeight) {
        std::fputs("gvcamsim: the image must fit the sensor\n", stderr);
        return 2;
    }
    if (opt.streamChannels < 1 || opt.streamChannels > 16) {
        std::fputs("gvcamsim: 1 to 16 stream channels\n", stderr);
        return 2;
    }

    // Installed before the server exists, so a signal during start-up is recorded in g_stop. With
    // SIGPIPE ignored, a write to a peer that has gone returns an error and does not end the
    // process.
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    // Built before the camera, which sends through it and so must not outlive it. Its ok() is
    // checked first, so no camera is made on a server that failed to start.
    Server server(opt.streamChannels, iface, control, static_cast<uint16_t>(gvcpPort));
    if (!server.ok()) {
        std::fprintf(stderr, "gvcamsim: %s\n", server.error().c_str());
        return 1;
    }
    Camera camera(opt, server);
    std::printf("gvcamsim ready %s\n", ipText(opt.ip).c_str());
    // Standard output to a pipe is buffered in blocks. Without the flush, a script that waits for
    // the ready line would not see it while the server runs.
    std::fflush(stdout);
    server.run(camera, &g_stop);
    return 0;
}
