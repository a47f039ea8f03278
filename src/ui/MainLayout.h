#pragma once

#include <optional>

// The layout of the main window on every resize, in twips. Each step works on
// the values the earlier steps left; a step whose value a control refuses (a
// negative size) is skipped and leaves the control as it was.
struct MainLayoutInput
{
    double windowWidth = 0;   // outer size of the window
    double windowHeight = 0;
    double profileListWidth = 0;
    double profileListTop = 0;
    double profileListHeight = 0;  // before the resize
    double listView1Width = 0;
    double listView1Height = 0;
    double listView2Width = 0;
    double listView2Height = 0;
    double statusBarHeight = 0;
    double toolbarHeight = 0;
    double label2Height = 0;
    double label5Height = 0;
    double progressBarWidth = 0;
};

struct MainLayoutResult
{
    double listView1Width = 0;
    double listView2Width = 0;
    double profileListHeight = 0;
    double listView1Height = 0;
    double listView1Top = 0;
    double label5Top = 0;
    double listView2Height = 0;
    double listView2Top = 0;
    double progressBarWidth = 0;
};

MainLayoutResult ComputeMainLayout(const MainLayoutInput& in);

// Column widths of a result list of width w: "Name" w / 4.5, "Source" and
// "Target" w * 1.5 / 8, "Status" w / 9, "Last Modified" w / 6, "size(KB)" w / 9.
// The seventh column is left as it is.
double ResultColumnWidth(int column, double listWidth);
