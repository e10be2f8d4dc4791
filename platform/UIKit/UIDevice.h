#pragma once
// The device: its kind as a short name ("Laptop", "Desktop", "Tablet", "Server", ...), read from
// the firmware's chassis type (/sys/class/dmi/id/chassis_type), "Computer" when unknown. Any
// thread.
#include <filesystem>
#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class UIDevice : public NSObject {
  public:
    static std::shared_ptr<UIDevice> currentDevice();

    const std::string& model() const { return model_; }
    std::string systemName() const { return "Linux"; }

    // The short name of an SMBIOS chassis type number; "Computer" for unknown ones.
    static std::string modelForChassisType(int chassisType);
    // The short name from a chassis type file; "Computer" when it is missing or unreadable.
    static std::string modelFromChassisTypeFile(const std::filesystem::path& path);

    explicit UIDevice(std::string model) : model_(std::move(model)) {}

  private:
    std::string model_;
};
