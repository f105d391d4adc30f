// Sends the host library's log to a temporary file for the life of the object, so a test can
// read what was logged.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "zentro/kglobal.h"

namespace cliprow_test
{

class LogCapture
{
public:
    explicit LogCapture(int32_t level = 5)
    {
        char name[] = "/tmp/cliprow-log-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        path_ = name;
        logger_ = GetKeltoLogger();
        old_level_ = logger_->GetLevel();
        logger_->SetLevel(level);
        ok_ = fd >= 0 && logger_->SetOutputFile(path_.c_str());
    }
    ~LogCapture()
    {
        logger_->SetOutputFile(nullptr);
        logger_->SetLevel(old_level_);
        std::remove(path_.c_str());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool ok() const { return ok_; }

    // Everything logged so far.
    std::string Text() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string path_;
    Zentro::IKeltoLogger* logger_ = nullptr;
    int32_t old_level_ = 4;
    bool ok_ = false;
};

} // namespace cliprow_test
