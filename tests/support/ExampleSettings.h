#pragma once
// The settings file that a save of the example store writes, byte for byte: four records
// from joystick 1 to target 2, X and Y (inverted) on rows 0 and 1, axis R on rows 3 and 4
// cycled by button index 4; relay on; general values 10, 5, 30 and 0.2 with "." as separator.
namespace zorvan::test {

inline constexpr char kExampleSettingsFile[] = "[Main]\n"
                                               "Ver=1\n"
                                               "Active=1\n"
                                               "MappingCount=1\n"
                                               "ActiveMapping=0\n"
                                               "PollInterval=10\n"
                                               "SwitchThreshold=5\n"
                                               "IndicationCounter=30\n"
                                               "IndicationStep=0.2\n"
                                               "[Mapping 0]\n"
                                               "0=Joy01,Axs00,Joy02,Axs00,False,True\n"
                                               "1=Joy01,Axs01,Joy02,Axs01,True,True\n"
                                               "2=Joy01,Axs03,Joy02,Axs03,False,False\n"
                                               "3=Joy01,Axs03,Joy02,Axs04,False,False\n"
                                               "[Switches 0]\n"
                                               "0=Joy01,Btn04,0,2,3\n";

} // namespace zorvan::test
