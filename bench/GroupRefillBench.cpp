// Builds a raw geometry document of N unit boxes stored as BREP entities,
// laid out as touching neighbours in a grid, with a "partition" operation;
// with --group, one domain lists every box. Runs the stage's construction
// (read, partition, finalisation) on it and prints the wall and CPU seconds
// of each step and in all,
// so that the cost of refilling a large group after a partition can be set
// beside the same run without the group.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <Standard_Failure.hxx>
#include <gp_Pnt.hxx>
#include <nlohmann/json.hpp>

#include "geometryData/DomainGroup.h"
#include "geometryData/GeometryData.h"
#include "misc/HeapPolicy.h"
#include "vemra_exception.h"

namespace fs = std::filesystem;

namespace {

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The raw document; the boxes' BREP files are written below directory.
nlohmann::json boxDocument(const fs::path& directory, int count, bool withGroup)
{
    const int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(count)) - 1e-9));
    fs::create_directories(directory / "boxes");
    nlohmann::json document;
    document["hasMeshData"] = false;
    document["groupMode"] = "groupsFromPreprocessor";
    document["faces"] = nlohmann::json::array();
    document["edges"] = nlohmann::json::array();
    document["solids"] = nlohmann::json::array();
    nlohmann::json names = nlohmann::json::array();
    for (int n = 0; n < count; ++n) {
        const int i = n % side;
        const int j = (n / side) % side;
        const int k = n / (side * side);
        const std::string name = "Box" + std::to_string(n + 1);
        const std::string path = "boxes/" + name + ".brep";
        if (!BRepTools::Write(BRepPrimAPI_MakeBox(gp_Pnt(i, j, k), 1.0, 1.0, 1.0).Solid(),
                              (directory / path).c_str())) {
            throw vemra_exception("could not write " + path);
        }
        document["solids"].push_back({{"name", name}, {"id", n + 1}, {"path", path}});
        names.push_back(name);
    }
    if (withGroup) {
        document["domains"] = nlohmann::json::array({{{"name", "all"}, {"entities", names}}});
    }
    document["operate"] = nlohmann::json::array({{{"function", "partition"}}});
    return document;
}

} // namespace

int main(int argc, char** argv)
{
    keepFreedMemoryInHeaps();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool withGroup = !arguments.empty() && arguments.front() == "--group";
    if (withGroup) {
        arguments.erase(arguments.begin());
    }
    if (arguments.size() != 2) {
        std::cerr << "usage: group_refill_bench [--group] N scratch-directory" << std::endl;
        return 2;
    }
    const int count = std::atoi(arguments[0].c_str());
    if (count < 1 || count > 8000) {
        std::cerr << "N must lie between 1 and 8000" << std::endl;
        return 2;
    }
    const fs::path scratch = fs::absolute(arguments[1]);
    // Only a directory this program made is ever emptied.
    const fs::path marker = scratch / ".group_refill_bench";
    if (fs::exists(scratch) && !fs::is_empty(scratch) && !fs::exists(marker)) {
        std::cerr << "refusing to empty " << scratch << ": not a scratch directory of this benchmark" << std::endl;
        return 2;
    }
    try {
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        std::FILE* markerFile = std::fopen(marker.c_str(), "w");
        if (markerFile != nullptr) {
            std::fclose(markerFile);
        }
        const nlohmann::json document = boxDocument(scratch, count, withGroup);

        // The constructor's steps one by one, each timed: read, the queued
        // partition, finalisation.
        GeometryData model(scratch.string());
        double wall = 0.0;
        double cpu = 0.0;
        const auto timed = [&](const char* name, const auto& step) {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = processCpuSeconds();
            step();
            const double stepWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double stepCpu = processCpuSeconds() - cpuStart;
            std::printf("%-14s wall %8.3f s  cpu %8.3f s\n", name, stepWall, stepCpu);
            wall += stepWall;
            cpu += stepCpu;
        };
        timed("read", [&] {
            model.parseOperations(document);
            model.readGeometryJson(document);
        });
        timed("partition", [&] { model.partition(); });
        timed("finalisation", [&] { model.finalize(); });

        std::size_t largest = 0;
        for (const auto& domain : model.getDomains()) {
            largest = std::max(largest, domain->getEntities().size());
        }
        std::printf("entities %d  group %s  wall %.3f s  cpu %.3f s  domains %zu  largest domain %zu\n", count,
                    withGroup ? "yes" : "no", wall, cpu, model.getDomains().size(), largest);
    } catch (const std::exception& error) {
        std::cerr << "failed: " << error.what() << std::endl;
        return 1;
    } catch (const Standard_Failure& failure) {
        std::cerr << "CAD kernel failure: " << failure.GetMessageString() << std::endl;
        return 1;
    }
    return 0;
}
