import { useEffect, useRef } from 'react';

// Asked once, while the setting is automatic and the system speaks Traditional Chinese, which has no
// table. Both languages are on screen because the user may read either; so nothing here is looked up.
// The choice is stored by the caller as the setting `idioma`, which ends the question.
export default function PreguntaChinoTradicional({ alElegir }: { alElegir: (codigo: 'en' | 'zh-CN') => void }) {
  const simplificado = useRef<HTMLButtonElement>(null);
  // Focused by hand: autoFocus is ignored when the dialog mounts while another element keeps the focus.
  useEffect(() => simplificado.current?.focus(), []);

  return (
    <div className="fixed inset-0 z-[1000] flex items-center justify-center bg-black/70 p-6">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="pregunta-chino-titulo"
        className="w-full max-w-md rounded-2xl border border-white/10 bg-[#0d0f1a] p-6 text-slate-100 shadow-2xl"
      >
        <h2 id="pregunta-chino-titulo" className="text-lg font-bold">
          選擇語言 · Choose a language
        </h2>
        <p className="mt-3 text-sm">ZidiVur 尚未提供繁體中文。您想使用簡體中文還是英文？</p>
        <p className="mt-1 text-sm text-slate-300">ZidiVur is not available in Traditional Chinese yet. Use Simplified Chinese or English?</p>
        <p className="mt-3 text-xs text-slate-400">可隨時在「选项」中更改。 · You can change it anytime in Options.</p>
        <div className="mt-5 flex justify-end gap-2">
          <button
            type="button"
            onClick={() => alElegir('en')}
            className="rounded-lg bg-white/10 px-4 py-2 text-sm font-semibold hover:bg-white/15"
          >
            English
          </button>
          <button
            ref={simplificado}
            type="button"
            onClick={() => alElegir('zh-CN')}
            className="rounded-lg bg-[#ff9000] px-4 py-2 text-sm font-semibold text-black hover:brightness-110"
          >
            简体中文
          </button>
        </div>
      </div>
    </div>
  );
}
