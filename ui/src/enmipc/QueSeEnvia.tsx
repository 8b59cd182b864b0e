export default function QueSeEnvia(_: { contribuye: boolean }) { return null; }
