// Rewrites the launch-optimal carry table from the flight model. Run it by hand whenever the
// model changes; the running program only reads the table.
#include "analytics/flight_model.h"
#include "core/text.h"

#include <exception>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    try {
        const std::filesystem::path path =
            argc > 1 ? std::filesystem::path(argv[1]) : twk::optimum_table_path();
        twk::generate_table(path);
        twk::console("wrote " + path.string());
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "[!] Table not written: " << error.what() << "\n";
        return 1;
    }
}
