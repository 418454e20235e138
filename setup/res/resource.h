// Resource ids of setup.exe, shared by the resource script and the code.
#pragma once

#define IDR_MAINFRAME 128             // application icon; template document string
#define IDS_APP_TITLE 57344           // "Corvex Shell Installer"

#define IDB_STATE_IMAGES 172          // tree state images, 21-pixel cells
#define IDB_BACKGROUND_LINKHARBOR 175 // form background, SUITE "LINKHARBOR"
#define IDB_SPLASH_LINKHARBOR 186     // splash, SUITE "LINKHARBOR"
#define IDB_TREE_IMAGES 206           // tree images, 16-pixel cells
#define IDB_BACKGROUND_DEFAULT 209    // form background, any other suite
#define IDB_SPLASH_DEFAULT 215        // splash, any other suite

#define IDD_MOREINFO 171              // More Info dialog
#define IDC_MOREINFO_PLACEHOLDER 1022 // where its rich-edit pane goes

#define IDC_INSTALL 1008
#define IDC_MOREINFO 1010
#define IDC_EXIT 1011
#define IDC_PRODUCT_TREE 1012
#define IDC_INSTRUCTIONS 1016
#define IDC_DISKSPACE 1018
