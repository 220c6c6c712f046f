#pragma once
// A fresh main window for each test, shown as the application's main form, with the Tokyo
// bias; the program's globals are reset afterwards.
#include "Application.h"
#include "UURLstat.h"
#include "main.h"

#include <gtest/gtest.h>

#include <memory>

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application->SetTitle(QStringLiteral("Hrefscout"));
        form = std::make_unique<TForm1>();
        Application->SetMainForm(form.get());
    }
    void TearDown() override {
        Application->SetMainForm(nullptr);
        form.reset();
        SourceFileName.clear();
    }

    std::unique_ptr<TForm1> form;
};
