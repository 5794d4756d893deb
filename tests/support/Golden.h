#pragma once
// Output compared byte for byte with a file kept beside the test: what scripts and
// subscribers have always been given. On a difference the output is written beside the
// test program as <name>.actual, so the two can be put side by side with diff.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

inline void ExpectGolden(const std::string& folder, const std::string& name, const std::string& actual)
{
    std::ifstream in(folder + '/' + name, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (expected == actual)
        return;
    std::ofstream(name + ".actual", std::ios::binary) << actual;
    ADD_FAILURE() << folder << '/' << name << (in ? " differs" : " is missing") << "; the output is in " << name
                  << ".actual";
}
