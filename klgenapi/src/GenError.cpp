#include "klgenapi/GenError.h"

#include <string>

namespace KLGenApi {
namespace Detail {

namespace {

// The built-in infrastructure prints neither the module nor the thread:
// KLGenApi's lines name their own file, function and line.
struct LogLineSetup {
    LogLineSetup()
    {
        using namespace Corvane::Vedov;
        PrintOptions options{};
        options.noModule = true;
        setPrintOptions(options);
        std::string option = "-logthread";
        std::string off = "off";
        char* argv[] = {&option[0], &off[0]};
        setLogFilter(2, argv);
    }
};
LogLineSetup const g_logLineSetup;

}  // namespace

Corvane::Vedov::SdkLogPolicy const kLogPolicy = {"KLGenApi.log", "KLGenAPI", true};

}  // namespace Detail
}  // namespace KLGenApi
