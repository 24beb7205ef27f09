// Resource, control, command and timer numbers shared by app.rc and the code.
#pragma once

// Numbers of the resources app.rc defines; findResource matches the type as well as the number.
#define IDD_ABOUT 101
#define IDB_SKYPLOT 102
#define IDI_APP 103
// Shares 104 with IDR_ACCEL without conflict, as one is a string and the other an accelerator
// table.
#define IDS_APP_TITLE 104
#define IDR_ACCEL 104
#define IDR_MENU 105
#define IDD_CONTROL 106
#define IDD_DISPLAY 107

// Child control numbers passed to GetDlgItem, such as IDC_SCAN and IDC_START in the control panel.
#define IDC_PORT 1000
#define IDC_BAUD 1001
#define IDC_SCAN 1002
#define IDC_COLD_START 1003
#define IDC_START 1004
#define IDC_CORE_VERSION 1005
#define IDC_FW_VERSION 1006
#define IDC_P_VERSION 1007
#define IDC_SEND 1008
#define IDC_VTG 1009
#define IDC_POWER_SAVE 1010
#define IDC_WAAS 1011
#define IDC_LOG_FILE 1012
#define IDC_AUTO 1013
#define IDC_GET_VERSION 1014
#define IDC_FACTORY_RESET 1015
#define IDC_AUTO_INTERVAL 1016
#define IDC_FILTER_FIELD 1017
#define IDC_FILTER_OP 1018
#define IDC_SET_FILTER 1019
#define IDC_LOG_NAME 1020
#define IDC_SNR_OFFSET 1021
#define IDC_COMMAND 1022

// Menu command numbers, arriving as the low word of WM_COMMAND's wParam; the main menu has no
// IDM_EXIT item, so that command comes only from the keyboard.
#define IDM_ABOUT 40001
#define IDM_EXIT 40002
#define IDM_SET_TIME 40004
#define IDM_SIGNALS 40005

// Timer numbers passed to SetTimer and seen in WM_TIMER; the two must differ to be told apart.
#define TIMER_AUTO_SEND 4098
#define TIMER_RECORD_FLUSH 4097

// The Accuracy window: its own block of numbers (dialog 470, controls
// 4701-4799, menu command 47001).
#define IDD_ACCURACY 470
#define IDC_ACC_POINTS 4701
#define IDC_ACC_SOURCE 4702
#define IDC_ACC_REF_LAT 4703
#define IDC_ACC_REF_LON 4704
#define IDC_ACC_REF_H 4705
#define IDC_ACC_MEAN_E 4706
#define IDC_ACC_MEAN_N 4707
#define IDC_ACC_MEAN_U 4708
#define IDC_ACC_SIGMA_E 4709
#define IDC_ACC_SIGMA_N 4710
#define IDC_ACC_SIGMA_U 4711
#define IDC_ACC_GST_E 4712
#define IDC_ACC_GST_N 4713
#define IDC_ACC_GST_U 4714
#define IDC_ACC_CEP50 4715
#define IDC_ACC_CEP95 4716
#define IDC_ACC_CEP99 4717
#define IDC_ACC_DRMS 4718
#define IDC_ACC_2DRMS 4719
#define IDC_ACC_V50 4720
#define IDC_ACC_V95 4721
#define IDC_ACC_MAX_H 4722
// Its controls resume at 4730 after the figures, which end at 4722.
#define IDC_ACC_REFERENCE 4730
#define IDC_ACC_FREEZE 4731
#define IDC_ACC_GIVEN_LAT 4732
#define IDC_ACC_GIVEN_LON 4733
#define IDC_ACC_GIVEN_H 4734
#define IDC_ACC_QUALITY 4735
#define IDC_ACC_SKIP 4736
#define IDC_ACC_SCALE 4737
#define IDC_ACC_CLEAR 4738
#define IDC_ACC_SAVE 4739
#define IDC_ACC_STATUS 4740
#define IDM_ACCURACY 47001

// The Replay window: its dialog, controls and menu command.
#define IDD_REPLAY 190
// The Replay controls sit at 1190-1198, above the main panels' 1000-1022.
#define IDC_REPLAY_FILE 1190
#define IDC_REPLAY_TIME 1191
#define IDC_REPLAY_ELAPSED 1192
#define IDC_REPLAY_POSITION 1193
#define IDC_REPLAY_SPEED 1194
#define IDC_REPLAY_PAUSE 1195
#define IDC_REPLAY_STEP 1196
#define IDC_REPLAY_PAUSE_AT 1197
#define IDC_REPLAY_STATE 1198
#define IDM_REPLAY 40190

// The network address dialog of the port lists: its own block of numbers
// (dialog 490, controls 4901-4999).
#define IDD_NETWORK 490
// The address field and its hint line.
#define IDC_NET_ADDRESS 4901
#define IDC_NET_HINT 4902

// The Compare window: its own block of numbers (dialog 480, controls
// 4801-4899, menu command 48001).
#define IDD_COMPARE 480
// Controls for the comparison as a whole, before receiver A's block at 4830.
#define IDC_CMP_PORT 4801
#define IDC_CMP_BAUD 4802
#define IDC_CMP_START 4803
#define IDC_CMP_STATUS 4804
#define IDC_CMP_PAIRS 4805
#define IDC_CMP_POSITIONS 4806
#define IDC_CMP_UNPAIRED_A 4807
#define IDC_CMP_UNPAIRED_B 4808
#define IDC_CMP_MEAN_E 4809
#define IDC_CMP_MEAN_N 4810
#define IDC_CMP_MEAN_U 4811
#define IDC_CMP_SIGMA_E 4812
#define IDC_CMP_SIGMA_N 4813
#define IDC_CMP_SIGMA_U 4814
#define IDC_CMP_CEP50 4815
#define IDC_CMP_CEP95 4816
#define IDC_CMP_REFERENCE 4817
// Receiver A's fields; each of receiver B's is A's number plus 20.
#define IDC_CMP_A_POINTS 4830
#define IDC_CMP_B_POINTS 4850
#define IDC_CMP_A_MEAN_E 4831
#define IDC_CMP_B_MEAN_E 4851
#define IDC_CMP_A_MEAN_N 4832
#define IDC_CMP_B_MEAN_N 4852
#define IDC_CMP_A_MEAN_U 4833
#define IDC_CMP_B_MEAN_U 4853
#define IDC_CMP_A_SIGMA_E 4834
#define IDC_CMP_B_SIGMA_E 4854
#define IDC_CMP_A_SIGMA_N 4835
#define IDC_CMP_B_SIGMA_N 4855
#define IDC_CMP_A_SIGMA_U 4836
#define IDC_CMP_B_SIGMA_U 4856
#define IDC_CMP_A_CEP50 4837
#define IDC_CMP_B_CEP50 4857
#define IDC_CMP_A_CEP95 4838
#define IDC_CMP_B_CEP95 4858
#define IDC_CMP_A_TTFF 4839
#define IDC_CMP_B_TTFF 4859
#define IDC_CMP_A_TTFF_CLOCK 4840
#define IDC_CMP_B_TTFF_CLOCK 4860
#define IDC_CMP_A_FIX 4841
#define IDC_CMP_B_FIX 4861
#define IDC_CMP_A_EPOCHS 4842
#define IDC_CMP_B_EPOCHS 4862
#define IDC_CMP_A_LINES 4843
#define IDC_CMP_B_LINES 4863
#define IDC_CMP_A_BAD 4844
#define IDC_CMP_B_BAD 4864
#define IDC_CMP_A_CUT 4845
#define IDC_CMP_B_CUT 4865
#define IDM_COMPARE 48001

#ifndef IDC_STATIC
// Labels that code never addresses share this one number, unless a header read earlier already
// defined it.
#define IDC_STATIC (-1)
#endif
