// A machine with C: where a test writes bitmap files and loads them.
#pragma once
#include <memory>
#include <string>

#include "setup/bmp.h"
#include "tests/setup/bmp/bmp_file.h"
#include "tests/support/machine_fixture.h"

namespace bmp_test {

struct bmp_rig {
    kit_test::test_machine tm;

    std::unique_ptr<setup::bmp_image> load(const std::string& bytes, uint16_t storage = gui::STORAGE_CONVENTIONAL,
                                           setup::bmp_progress progress = nullptr, void* arg1 = nullptr,
                                           void* arg2 = nullptr) {
        tm.write("C:\\LOGO.BMP", bytes);
        return setup::bmp_load("C:\\LOGO.BMP", storage, progress, arg1, arg2);
    }

    // The image's rows, top first.
    static picture rows_of(setup::bmp_image& image) {
        picture p;
        gui::row_store& s = *image.rows;
        for (uint16_t i = 0; i < s.height; ++i) {
            const uint8_t* row = gui::get_row(s, i);
            p.emplace_back(row, row + s.row_bytes);
        }
        return p;
    }
};

}  // namespace bmp_test
