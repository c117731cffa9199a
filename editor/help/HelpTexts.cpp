/*
 * Keeps the editor's help texts in a static table of key, English and Japanese strings, and builds
 * from it a lookup table whose values join the two languages with a blank line. splitHelpText
 * takes that join apart again. bindHelpTexts copies the texts onto components by key, so the popup
 * can find a control's text from the component under the pointer.
 */
#include "editor/help/HelpTexts.h"

namespace
{
// Source text is UTF-8 (dashes, arrows, the plus-minus sign and all of the
// Japanese); juce::String's const char* constructor would read it as ASCII.
struct HelpEntry
{
    // The key that bindHelpTexts matches. If two entries shared a key, the later one would win,
    // because getHelpTexts assigns by key.
    const char* key;
    // One paragraph with no newline. splitHelpText and HelpPopup::makeText take everything before
    // the first newline as English, so a newline inside it would move the rest into the Japanese
    // part.
    const char* english;
    // Read from after the joining newlines, with any leading newlines stripped, so it should not
    // begin with a newline of its own.
    const char* japanese;
};

// Entries are found by key, so their order does not matter. A binding whose key has no entry here
// leaves its component without a help text, because bindHelpTexts skips it.
const HelpEntry helpEntries[] = {
    { "inputTrim",
      "Adjusts the input level within ±24 dB. Nominal input: +4 dBu = -18 dBFS. Knob color changes with signal level. The reference level can be configured in the settings menu.",
      "プラグインへの入力レベルを ±24 dB の範囲で調整します。公称入力レベルは +4 dBu = -18dBFS です。信号レベルに応じてノブの色が変化します。リファレンスレベルは設定メニューで変更できます。" },
    { "outputTrim",
      "Adjusts the output level within ±24 dB. Knob color changes with signal level. Hover or click to reveal the Dry/Wet knob.",
      "プラグインの出力レベルを ±24 dB の範囲で調整します。信号レベルに応じてノブの色が変化します。マウスホバーまたはクリックで Dry/Wet ノブが表示されます。" },
    { "rmsMeter",
      "RMS meter displaying input and output levels simultaneously. Use for gain staging. The reference level can be configured in the settings menu.",
      "RMS メーター。入力と出力レベルを同時に表示します。ゲインステージングに使用してください。リファレンスレベルは設定メニューで変更できます。" },
    { "peakMeter",
      "Sample-accurate peak meter. Click to reset peak hold.",
      "サンプル精度のピークメーターです。クリックでピークホールドをリセットできます。" },
    { "tubeDrive",
      "Models the dynamic behavior of a vacuum tube line amplifier. The tube's compression characteristic strongly affects the perceived level, which may appear to decrease. Adjust with Output Trim as needed.",
      "真空管ラインアンプの動的挙動を再現します。特に真空管のコンプレッション動作が強く作用するため、聴感上のレベルが下がる傾向にあります。OUTPUT で信号レベルを調整してください。" },
    { "transTolerance",
      "Models the dynamic behavior of an output transformer.",
      "出力トランスフォーマーの動的挙動を再現します。" },
    { "lowShelfGain",
      "Reproduces the low-shelf EQ measured from the hardware unit.",
      "ハードウェアから測定したロー・シェルフ EQ を再現します。" },
    { "highShelfGain",
      "Reproduces the high-shelf EQ measured from the hardware unit.",
      "ハードウェアから測定したハイ・シェルフ EQ を再現します。" },
    { "analogClipTone",
      "Sets the drive amount pushing the signal into the clipper. Knob color changes with gain reduction amount. Hover or click to reveal the Ceiling knob. When calibrated with Compensate Gain, additional headroom is created before the clipper threshold, allowing more drive to be applied.",
      "信号をクリッパーに押し込むドライブ量を設定します。ノブの色はゲインリダクション量に応じて変化します。マウスホバーまたはクリックで Ceiling ノブが表示されます。Compensate Gain でキャリブレーションを行うと、クリッパー閾値までのヘッドルームが確保され、より多くのドライブを加えることができます。" },
    { "analogClipCeil",
      "Sets the clipper ceiling level. Knob color changes with gain reduction amount.",
      "クリッパーのシーリングレベルを設定します。ノブの色はゲインリダクション量に応じて変化します。" },
    { "hpfResonance",
      "Adjusts the Q of the transformer-derived high-pass filter.",
      "トランスフォーマー由来のハイパスフィルターの Q を調整します。" },
    { "lpfResonance",
      "Adjusts the Q of a mastering-grade ADC converter's high-frequency roll-off filter. Recommended to keep enabled, as the plugin's processing can cause high-frequency phase disturbances.",
      "マスタリンググレード ADC コンバーターの高域ロールオフフィルターの Q を調整します。プラグインの性質上、高域の位相乱れが発生する場合があるため、常時使用を推奨します。" },
    { "lowShelfPreTrans",
      "Moves the low shelf EQ before the transformer stage (between Tube and Trans). Default position: after Trans.",
      "ロー・シェルフ EQ をトランスフォーマーの前段（Tube と Trans の間）に移動します。デフォルト位置: Trans の後段。" },
    { "highShelfPreTrans",
      "Moves the high shelf EQ before the transformer stage (between Tube and Trans). Default position: after Trans.",
      "ハイ・シェルフ EQ をトランスフォーマーの前段（Tube と Trans の間）に移動します。デフォルト位置: Trans の後段。" },
    { "hpfTight",
      "Switches HPF frequency between 5.0 Hz (Transformer characteristic) and 5.47 Hz (Tube characteristic).",
      "HPF の周波数を 5.0 Hz（トランスフォーマー特性）と 5.47 Hz（チューブ特性）で切り替えます。" },
    { "transPattern",
      "Switches between Transformer Pattern A and Pattern B. Each pattern has a different saturation characteristic captured from the hardware.",
      "トランスフォーマーのパターン A と B を切り替えます。各パターンはハードウェアから計測した異なるサチュレーション特性を持ちます。" },
    { "clipperPos",
      "Switches the clipper position. Pre (default): Clipper before HPF. Post: HPF before Clipper (Post HPF also functions as a DC cut for the clipper).",
      "クリッパーの位置を切り替えます。Pre（デフォルト）: クリッパーが HPF の前。Post: HPF がクリッパーの前（Post: HPF はクリッパーのための DC カットとしても機能します。）。" },
    { "analogExpansionMS",
      "Switches Analog Expansion between L/R mode and M/S mode. L/R: enhances stereo channel separation. M/S: naturally widens the stereo image.",
      "アナログ・エクスパンションの L/R モードと M/S モードを切り替えます。L/R: ステレオのセパレーション感が強くなります。M/S: ステレオイメージが自然に拡張されます。" },
    { "lpfScale",
      "Selects the LPF cutoff frequency. Maximum frequency varies by sample rate (18.98 kHz at 48 kHz, 37.95 kHz at 96 kHz, 75.90 kHz at 192 kHz).",
      "LPF のカットオフ周波数を選択します。利用可能な周波数はサンプルレートに応じて最大値が変化します（48 kHz 時: 18.98 kHz、96 kHz 時: 37.95 kHz、192 kHz 時: 75.90 kHz）" },
    { "analogExpansion",
      "Reproduces analog L/R channel variation. Automatically scales with input level—quiet signals stay matched, loud signals diverge. The knob sets the maximum expansion amount.",
      "アナログ回路の L/R チャンネル間の個体差を再現します。入力レベルに連動して自動スケーリングされ、小音量時は L/R が一致し、大音量時に差が顕著になります。ノブは最大展開量を設定します。" },
    { "amplitudeLfo",
      "Reproduces the subtle wow fluctuation characteristic of analog equipment.",
      "アナログ機器特有の微細な揺らぎを再現します。" },
    { "hysteresis",
      "Enhances the low-frequency response from transformer core hysteresis.",
      "トランスフォーマーのコアヒステリシスによる低域レスポンスを増強します。" },
    { "hysteresisBloom",
      "Adjusts the hysteresis low-frequency modulation depth. Useful for controlling low-end muddiness or masking.",
      "ヒステリシスの低域変調の深さを調整します。低域の濁りやマスキングの制御に使用します。" },
    { "analogClipChar",
      "Morphs the clipper character from soft saturation to hard clipping.",
      "クリッパーのキャラクターをソフトサチュレーションからハードクリッピングへ変化させます。" },
    { "clipSymmetry",
      "Adjusts the positive/negative asymmetry of the clipper. Increasing this enhances even-order harmonics (H2, H4).",
      "クリッパーの正負非対称性を調整します。上げると偶数次倍音（H2, H4）が増加します。" },
    { "clipCharOverlay",
      "Real-time harmonic analysis (H2–H5) of the clipper output. Shows the harmonic balance at the current Character and Symmetry settings.",
      "クリッパー出力のリアルタイム高調波分析（H2–H5）。現在の Character と Symmetry 設定での高調波バランスを表示します。" },
    { "eqResponse",
      "Displays the composite frequency response of Low Shelf, High Shelf, LPF, and HPF filters.",
      "ロー・シェルフ、ハイ・シェルフ、LPF、HPF フィルターの合成周波数特性を表示します。" },
    { "masterBypass",
      "Bypasses the entire plugin processing chain. The input signal passes through unprocessed.",
      "プラグイン全体の処理をバイパスします。入力信号がそのまま出力されます。" },
    { "bypassLinked",
      "Bypasses all sections with Link enabled. Useful for A/B comparison of multiple parameters at once.",
      "Link が有効なセクションを一括バイパスします。複数パラメータの ON/OFF を同時に比較する際に便利です。" },
    { "invertPolarity",
      "Inverts the polarity (phase) of the input signal. This plugin includes processing that breaks signal symmetry, so inverting polarity may noticeably change the tonal character.",
      "入力信号の極性（位相）を反転します。このプラグインは信号の対称性を崩す処理を含むため、極性を反転するだけで音質が変化する場合があります。" },
    { "undo",
      "Undoes the last parameter change.",
      "直前のパラメータ変更を元に戻します。" },
    { "redo",
      "Redoes the last undone parameter change.",
      "取り消したパラメータ変更をやり直します。" },
    { "factoryPreset",
      "Selects a factory or user preset. Overwriting 'User Default.qfpd' sets the startup preset for future sessions.",
      "ファクトリーまたはユーザープリセットを選択します。'User Default.qfpd' を上書き保存すると、次回起動時以降のデフォルト設定になります。" },
    { "presetAB",
      "Switches between Preset A and Preset B for instant comparison.",
      "プリセット A と B を切り替えて即座に比較できます。" },
    { "presetCopy",
      "Copies the active preset to the other slot (A→B or B→A). Useful for creating a variation from the current settings.",
      "現在のプリセットをもう一方のスロットにコピーします（A→B または B→A）。現在の設定からバリエーションを作成する際に便利です。" },
    { "presetSave",
      "Saves the current settings to a preset file. Overwriting 'User Default.qfpd' sets the startup preset for future sessions.",
      "現在の設定をプリセットファイルに保存します。'User Default.qfpd' を上書き保存すると、次回起動時以降のデフォルト設定になります。" },
    { "presetLoad",
      "Loads settings from a preset file (.qfpd).",
      "プリセットファイル（.qfpd）から設定を読み込みます。" },
    { "modelMode",
      "Switches the processing model. Standard: lowest CPU (waveshaper). Hybrid: low CPU (neural network block processing). Professional: high CPU (real-time inference).",
      "処理モデルを切り替えます。Standard: 最低 CPU（ウェーブシェイパー）。Hybrid: 低 CPU（ニューラルネットワークブロック処理）。Professional: 高 CPU（リアルタイム推論）。" },
    { "oversample",
      "Sets the oversampling rate (1x / 2x / 4x). Higher values reduce aliasing at the cost of increased CPU and latency.",
      "オーバーサンプリング率を設定します（1x / 2x / 4x）。高い値ほどエイリアシングが低減されますが、CPU 負荷とレイテンシーが増加します。" },
    { "hystSubLPF",
      "Applies a low-pass filter to the hysteresis processed signal. Off: no filtering. 2-Pole (blue): gentle roll-off. 4-Pole (red): steep roll-off.",
      "ヒステリシスの処理信号にローパスフィルターを適用します。Off: フィルターなし。2-Pole（青）: 緩やかなロールオフ。4-Pole（赤）: 急峻なロールオフ。" },
    { "settings",
      "Opens the settings menu: Reference Level, Secret Mode, Window Size, Manual.",
      "設定メニューを開きます: リファレンスレベル、シークレットモード、ウィンドウサイズ、マニュアル。" },
    { "helpToggle",
      "Toggles the help overlay. When enabled, hovering over any control displays a description.",
      "ヘルプオーバーレイの表示を切り替えます。有効時、各コントロールにマウスを合わせると説明が表示されます。" },
    { "home",
      "Opens the Quillfen product page in your default web browser.",
      "デフォルトのウェブブラウザで Quillfen の製品ページを開きます。" },
    { "compensateGain",
      "Auto-compensates input level to the reference level using a 3-second RMS measurement. The reference level can be configured in the settings menu.",
      "3 秒間の RMS 測定で入力レベルをリファレンスレベルに自動補正します。リファレンスレベルは設定メニューで変更できます。" },
    { "loudnessMatch",
      "Performs a 3-second K-weighted loudness measurement and auto-adjusts Output Trim to match the input level.",
      "3 秒間の K 特性ラウドネス測定を行い、入力レベルに合わせて Output Trim を自動調整します。" },
    { "unityMode",
      "Automatically compensates Output Trim when Input Trim is changed, maintaining unity gain.",
      "Input Trim の変更に連動して Output Trim を自動補正し、ユニティゲインを維持します。" },
    { "clipPostOutput",
      "Routes the signal through the clipper after Output Trim (OUT > CLIP). Useful for final peak limiting.",
      "信号を Output Trim の後にクリッパーへ通します（OUT > CLIP）。最終段でのピークリミッティングに有用です。" },
    { "deltaMonitor",
      "Monitors only the difference (delta) between the dry and wet signals. Effects that cannot be DSP-compensated are automatically bypassed.",
      "ドライ信号とウェット信号の差分（デルタ）のみをモニターします。DSP で補正できないエフェクトは自動的にバイパスされます。" },
    { "dryWet",
      "Adjusts the dry/wet mix balance. When not at 100% wet, effects that cannot be DSP-compensated are automatically bypassed.",
      "原音とエフェクト音のミックスバランスを調整します。100% WET 以外の場合、DSP で補正できないエフェクトは自動的にバイパスされます。" },
};
} // namespace

// Builds a new table on each call and decodes every string again.
HelpTextTable getHelpTexts()
{
    HelpTextTable texts;
    // Space for every entry is reserved before the loop fills the table.
    texts.reserve (std::size (helpEntries));
    for (const auto& entry : helpEntries)
        texts[entry.key] = juce::String::fromUTF8 (entry.english) + "\n\n" + juce::String::fromUTF8 (entry.japanese);
    return texts;
}

HelpTextParts splitHelpText (const juce::String& text)
{
    // For example, "Undo.\n\n" followed by the Japanese text gives "Undo." and the text after both
    // newlines. A text with no newline is all English, with an empty second part.
    const int newline = text.indexOfChar ('\n');
    if (newline < 0)
        return { text, {} };
    // trimCharactersAtStart removes a whole run of newlines, so one, two or more newlines between
    // the languages all give the same second part.
    return { text.substring (0, newline), text.substring (newline + 1).trimCharactersAtStart ("\n") };
}

void bindHelpTexts (const HelpTextTable& texts,
                    std::initializer_list<HelpBinding> bindings,
                    std::unordered_map<juce::Component*, juce::String>& target)
{
    // A binding is skipped when its key has no text or its component is null. An earlier entry for
    // the same component is overwritten, so the last binding for a component wins, and the stored
    // strings are copies of the table's.
    for (const auto& binding : bindings)
        if (const auto found = texts.find (binding.key); found != texts.end() && binding.component != nullptr)
            target[binding.component] = found->second;
}
