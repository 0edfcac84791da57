// The main dialog on the headless backend, answered by the simulator.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/main_dialog.h"
#include "app/vornex_sample_app.h"
#include "platform/headless/headless.h"
#include "simulator/control.h"

using Box = std::pair<std::string, std::string>;  // text, caption

// The warning "WriteFlash" shows before it writes, captioned "Wrong".
constexpr char kWriteFlashWarning[] =
    "eeprom size set 8K ,if size wrong , please modify sample code\r\nWrite eeprom will modify fw code!!!!";

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::Reset();
        sim::Reset(sim::kSmallestFlashBytes);  // the 8 KiB flash the console was made for
        ASSERT_TRUE(headless::Create(dialog));
        theApp.m_pMainWnd = &dialog;
        headless::Calls().clear();
    }
    void TearDown() override {
        theApp.m_pMainWnd = nullptr;
        headless::Destroy(dialog);
    }
    // A fresh platform, device and dialog, for each row of a table.
    void Restart() {
        TearDown();
        SetUp();
    }

    void Click(int id) { headless::Click(dialog, id); }
    void Type(int id, std::string_view text) { headless::Type(dialog, id, text); }
    std::string Text(int id) const { return headless::Text(dialog, id); }

    std::vector<Box> Boxes() const {
        std::vector<Box> boxes;
        for (const auto& box : headless::MessageBoxes()) {
            EXPECT_EQ(box.owner, dialog.m_hWnd);
            EXPECT_EQ(box.type, MB_OK);
            boxes.emplace_back(box.text, box.caption);
        }
        return boxes;
    }

    CVornex_SampleDlg dialog;
};
