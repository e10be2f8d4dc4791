/*
 * Turns the machine's chassis type number into a short model name, once per process. The file is
 * read into text, the text is parsed as a number and the number is mapped to a name; a failure at
 * any step gives "Computer".
 */
#include "UIKit/UIDevice.h"

#include <charconv>
#include <fstream>

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
    // A function-local static: initialised on the first call, thread-safely, and shared by later
    // callers.
    static auto device =
        std::make_shared<UIDevice>(modelFromChassisTypeFile("/sys/class/dmi/id/chassis_type"));
    return device;
}

// The chassis types that SMBIOS defines, by the kind of machine they describe.
std::string UIDevice::modelForChassisType(int chassisType) {
    switch (chassisType) {
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 13:
        case 15:
        case 16:
        case 35:
        case 36:
            return "Desktop";
        case 8:
        case 9:
        case 10:
        case 14:
        case 31:
            return "Laptop";
        case 11:
            return "Handheld";
        case 30:
        case 32:
            return "Tablet";
        case 17:
        case 23:
        case 28:
        case 29:
            return "Server";
        default:
            return "Computer";
    }
}

std::string UIDevice::modelFromChassisTypeFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    char buffer[16] = {};
    if (!in)
        return "Computer";
    in.read(buffer, sizeof buffer - 1);
    if (in.gcount() <= 0)
        return "Computer";
    std::string_view text(buffer, static_cast<size_t>(in.gcount()));
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    int type = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), type);
    // The whole text must be a number: "10\n" is trimmed to "10" and gives "Laptop", while "10x"
    // stops early and gives "Computer".
    if (error != std::errc() || end != text.data() + text.size())
        return "Computer";
    return modelForChassisType(type);
}
